/*
 * Runs the file tools that change or list the file system against real files in the fixture's
 * folder, then checks both the answer and what is left on disk. Requests are built as JSON text
 * and sent through the fixture's call helper. Delete gets the closest attention, because its
 * answer depends on the protection list kept in memory under "Delete_ProtectedPaths", which
 * ConfigureProtection edits. Steps within a test build on each other: an added entry, a created
 * folder or a moved file is often the precondition of the next call. Copy, move, listing and
 * directory creation follow with tables of cases.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "config/error_text.h"
#include "core/plain_text.h"

using filesfix::FailedInWords;
using filesfix::FilesTest;
using filesfix::J;
using filesfix::ToolErr;

namespace {

using Answer = filesfix::Answer;

// The path must already be a JSON string with its quotes, as JP and J return it, while the type is
// quoted here. Extra members are appended as they are and must start with a comma.
std::string DeleteArgs(const std::string& path, const std::string& type, const std::string& extra = "") {
    return "{\"path\":" + path + ",\"target_type\":\"" + type + "\"" + extra + "}";
}

// Each refusal has its own code, and the refused calls share one set of files, so a call that
// deleted something would also disturb later rows and the existence checks at the end.
TEST_F(FilesTest, DeleteRefusals) {
    Put(L"f.txt", "x");
    CreateDirectoryW(P(L"full").c_str(), nullptr);
    CreateDirectoryW(P(L"full\\inner").c_str(), nullptr);  // only an empty subfolder: still not empty
    // Eleven files, m0 to m10, are one more than the default limit of 10. The narrower pattern
    // m1*.log matches only m1 and m10, which stays under the limit but still needs confirmation.
    for (int i = 0; i < 11; ++i)
        Put(L"m" + std::to_wstring(i) + L".log", "x");
    struct Case {
        std::string args;
        std::string code;
        // May be just the beginning of the message, because some messages continue with a path or
        // a hint.
        std::string message;
    };
    // The rows also show which check comes first. The over-limit pattern is refused although it is
    // confirmed, and the accented file name is refused for its mode although no such file exists,
    // so neither a confirmation nor a missing file hides the earlier reason.
    const Case cases[] = {
        {"{\"target_type\":\"File\"}", "MISSING_PATH", "Missing 'path' parameter"},
        {"{\"path\":" + JP(L"f.txt") + "}", "MISSING_TARGET_TYPE",
         "Missing 'target_type' parameter. Must be 'File' or 'Dir'"},
        {DeleteArgs(JP(L"f.txt"), "folder"), "INVALID_TARGET_TYPE", "target_type must be 'File' or 'Dir'"},
        {DeleteArgs("\"C:\\\\Windows\\\\win.ini\"", "File"), "PATH_PROTECTED",
         "Path is in protected list. Use FileTools::ConfigureProtection to modify."},
        {DeleteArgs("\"c:/PROGRAM FILES/x\"", "Dir"), "PATH_PROTECTED", "Path is in protected list."},
        {DeleteArgs("\"C:\\\\ProgramData\"", "Dir"), "PATH_PROTECTED", "Path is in protected list."},
        {DeleteArgs("\"C:\\\\Users\\\\someone\"", "Dir"), "PATH_PROTECTED", "Path is in protected list."},
        // ".." cannot step around the protected prefixes.
        {DeleteArgs("\"C:\\\\Users\\\\x\\\\..\\\\..\\\\Windows\\\\win.ini\"", "File"), "PATH_PROTECTED",
         "Path is in protected list."},
        // Removing a folder would take a protected folder with it.
        {DeleteArgs("\"C:\\\\\"", "Dir", ",\"recursive\":true"), "PATH_PROTECTED", "Path is in protected list."},
        {DeleteArgs(JP(L"*.log"), "Dir"), "INVALID_TARGET_TYPE",
         "Directory deletion does not support wildcard patterns."},
        {DeleteArgs(JP(L"gone.txt"), "File"), "NOT_FOUND", "Path does not exist: "},
        {DeleteArgs(JP(L"full"), "File"), "TYPE_MISMATCH", "Expected file but found directory. Use target_type='Dir'"},
        {DeleteArgs(JP(L"f.txt"), "dir"), "TYPE_MISMATCH", "Expected directory but found file. Use target_type='File'"},
        {DeleteArgs(JP(L"*.none"), "file"), "NO_MATCHES", "No files match pattern: "},
        {DeleteArgs(JP(L"m*.log"), "file", ",\"confirm_multiple\":true"), "LIMIT_EXCEEDED",
         "Pattern matches 11 files. Max allowed: 10. Set override_limit_to=0 for unlimited."},
        {DeleteArgs(JP(L"m1*.log"), "file"), "CONFIRM_REQUIRED",
         "Pattern matches 2 files. Set confirm_multiple=true to proceed."},
        {DeleteArgs(JP(L"full"), "dir", ",\"to_trash\":false"), "DIR_NOT_EMPTY",
         "Directory not empty. Use recursive=true to delete contents."},
        {DeleteArgs(JP(L"caf\u00e9.txt"), "file"), "UNICODE_MODE_UNAVAILABLE",
         "Unicode delete paths require permanent single-file or non-recursive empty-directory mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Answer a(Call("FileTools::Delete", c.args));
        EXPECT_EQ(a.status, "ERROR");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; 0 means the answer begins with the expected error.
        EXPECT_EQ(a.text.rfind(ToolErr("FileTools::Delete", c.code, c.message), 0), 0u) << a.text;
    }
    // Spot checks that the refused calls left the single file, the nested folder and a file
    // matched by both .log patterns in place.
    EXPECT_TRUE(Exists(L"f.txt"));
    EXPECT_TRUE(Exists(L"full\\inner"));
    EXPECT_TRUE(Exists(L"m10.log"));
}

// Permanent deletion is requested throughout, so the existence checks do not depend on a recycle
// bin. The calls also vary the spelling of type and flags: "FILE", " file ", "yes" and 0 are
// accepted.
TEST_F(FilesTest, DeleteRemovesWhatWasAskedOnly) {
    CreateDirectoryW(P(L"sub").c_str(), nullptr);
    Put(L"a.tmp", "1");
    Put(L"sub\\a.tmp", "2");
    Put(L"sub\\b.tmp", "3");
    Put(L"one.txt", "x");

    // Two matches need confirm_multiple. The pattern applies to the sub folder alone, so the file
    // of the same name one level up has to survive.
    Answer pattern(Call("FileTools::Delete",
                        DeleteArgs(JP(L"sub\\*.tmp"), "FILE", ",\"confirm_multiple\":\"yes\",\"to_trash\":false")));
    EXPECT_EQ(pattern.Get("message"), "Wildcard delete: 2 deleted, 0 failed");
    EXPECT_FALSE(Exists(L"sub\\a.tmp"));
    EXPECT_FALSE(Exists(L"sub\\b.tmp"));
    EXPECT_TRUE(Exists(L"a.tmp"));  // same name elsewhere untouched

    Answer single(Call("FileTools::Delete", DeleteArgs(JP(L"one.txt"), " file ", ",\"to_trash\":0")));
    EXPECT_EQ(single.Get("message"), "File deleted");
    // The answer reports the normalised type, not the padded " file " that was sent.
    EXPECT_EQ(single.Get("target_type"), "file");
    EXPECT_FALSE(Exists(L"one.txt"));

    CreateDirectoryW(P(L"tree").c_str(), nullptr);
    CreateDirectoryW(P(L"tree\\deep").c_str(), nullptr);
    Put(L"tree\\deep\\f.txt", "x");
    // Windows refuses to delete a read-only file until the attribute is cleared, so the recursive
    // delete has to deal with that to remove the tree.
    SetFileAttributesW(P(L"tree\\deep\\f.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    Answer tree(Call("FileTools::Delete", DeleteArgs(JP(L"tree"), "Dir", ",\"recursive\":true,\"to_trash\":false")));
    EXPECT_EQ(tree.Get("message"), "Directory deleted recursively");
    EXPECT_FALSE(Exists(L"tree"));

    // An empty folder deleted permanently and without recursion is one of the modes in which an
    // accented path is accepted.
    CreateDirectoryW(P(L"caf\u00e9").c_str(), nullptr);
    Answer unicode(Call("FileTools::Delete", DeleteArgs(JP(L"caf\u00e9"), "Dir", ",\"to_trash\":false")));
    EXPECT_EQ(unicode.Get("message"), "Directory deleted");
    EXPECT_FALSE(Exists(L"caf\u00e9"));
}

// A simulation once answered "File deleted" with deleted_count 1, as if it had deleted.
TEST_F(FilesTest, DeleteSimulationSaysWhatWouldGoAndDeletesNothing) {
    // The three rows work on the same files, so a simulation that really deleted something would
    // make the existence checks at the end fail.
    CreateDirectoryW(P(L"sub").c_str(), nullptr);
    Put(L"sub\\a.tmp", "1");
    Put(L"sub\\b.tmp", "2");
    Put(L"one.txt", "x");
    struct Case {
        std::string args;
        std::string message;
        // Expected first path in the would_delete array; left empty for the pattern row, which
        // skips that comparison.
        std::string first;
        // Counts the targets of the request, not the files below them: the folder with two files
        // counts as 1, the pattern matching both files as 2.
        int count;
    };
    const Case cases[] = {
        {DeleteArgs(JP(L"one.txt"), "file", ",\"simulate\":true,\"to_trash\":false"),
         "Simulation: file would be deleted; nothing was deleted", HTP_WideToUtf8(P(L"one.txt")), 1},
        {DeleteArgs(JP(L"sub\\*.tmp"), "File", ",\"confirm_multiple\":true,\"simulate\":\"yes\""),
         "Simulation: 2 file(s) would be deleted; nothing was deleted", "", 2},
        {DeleteArgs(JP(L"sub"), "dir", ",\"simulate\":1,\"recursive\":true,\"to_trash\":false"),
         "Simulation: directory would be deleted with its contents; nothing was deleted", HTP_WideToUtf8(P(L"sub")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Answer a(Call("FileTools::Delete", c.args));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.Get("message"), c.message);
        // The real and the simulated count are separate fields, so a client that reads only
        // deleted_count sees that nothing was removed.
        EXPECT_EQ(a.Get("deleted_count"), "0");
        EXPECT_EQ(a.Get("simulate"), "1");
        EXPECT_EQ(a.Get("would_delete_count"), std::to_string(c.count));
        // Guards the path comparison for rows that name no expected path.
        if (!c.first.empty()) {
            EXPECT_EQ(a.Get("would_delete[0]"), c.first);
        }
    }
    EXPECT_TRUE(Exists(L"one.txt"));
    EXPECT_TRUE(Exists(L"sub\\a.tmp"));
    EXPECT_TRUE(Exists(L"sub\\b.tmp"));
}

// A delete that failed once answered COMPLETED with failed_count 1, which clients read as success.
TEST_F(FilesTest, DeleteThatFailsIsAnErrorWithItsReason) {
    Put(L"locked.txt", "x");
    CreateDirectoryW(P(L"m").c_str(), nullptr);
    Put(L"m\\free.log", "x");
    Put(L"m\\held.log", "x");
    // A share mode of 0 denies other opens, including the one a delete needs, so deleting fails
    // with a sharing violation for as long as the handle is open.
    HANDLE h = CreateFileW(P(L"locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE h2 = CreateFileW(P(L"m\\held.log").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Both deletes must run before the handles are closed, otherwise they would succeed and
    // nothing would be left to report.
    Answer single(Call("FileTools::Delete", DeleteArgs(JP(L"locked.txt"), "file", ",\"to_trash\":false")));
    Answer pattern(Call("FileTools::Delete",
                        DeleteArgs(JP(L"m\\*.log"), "file", ",\"confirm_multiple\":true,\"to_trash\":false")));
    CloseHandle(h);
    CloseHandle(h2);
    // The expected reason comes from the system text for the error code, so the comparison does
    // not depend on the language of the machine.
    const std::string reason = UTL_Win32ErrorText(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(single.status, "ERROR");
    EXPECT_EQ(single.text.rfind(ToolErr("FileTools::Delete", "DELETE_FAILED",
                                        "Failed to delete file '" + HTP_WideToUtf8(P(L"locked.txt")) + "': " + reason),
                                0),
              0u)
        << single.text;
    // One success does not turn the call into a success: the pattern removes free.log, fails on
    // held.log and answers with an error that counts both and names the file that remained.
    EXPECT_EQ(pattern.status, "ERROR");
    EXPECT_EQ(pattern.text.rfind(ToolErr("FileTools::Delete", "DELETE_FAILED",
                                         "Wildcard delete: 1 deleted, 1 failed. Not deleted: held.log (" + reason),
                                 0),
              0u)
        << pattern.text;
    EXPECT_TRUE(Exists(L"locked.txt"));
    // The unlocked match is really gone, so an error answer to a pattern does not mean that
    // nothing was deleted.
    EXPECT_FALSE(Exists(L"m\\free.log"));
}

// Follows the list through its life: built-in defaults, a custom entry, removal, clearing and
// reset. Each step starts from the list the previous one left, so the counts run 4, 5, 4, 0 and
// back to the defaults.
TEST_F(FilesTest, ProtectionListDrivesDelete) {
    Answer fresh(Call("FileTools::ConfigureProtection", "{\"action\":\"list\"}"));
    EXPECT_EQ(fresh.Get("source"), "defaults");
    EXPECT_EQ(fresh.Get("count"), "4");
    EXPECT_EQ(Memory("Delete_ProtectedPaths"), "<missing>");  // listing never creates the key

    CreateDirectoryW(P(L"keep").c_str(), nullptr);
    CreateDirectoryW(P(L"keeper").c_str(), nullptr);
    Put(L"keep\\f.txt", "x");
    Put(L"keeper\\f.txt", "x");
    // The first addition starts from the four defaults rather than an empty list, which is why the
    // count becomes 5.
    Answer add(Call("FileTools::ConfigureProtection", "{\"action\":\"ADD\",\"path\":" + JP(L"keep") + "}"));
    EXPECT_EQ(add.Get("protected_paths_count"), "5");
    EXPECT_EQ(add.Get("success"), "true");
    // Entries are compared without regard to case, so c:\windows counts as the default C:\Windows.
    Answer again(Call("FileTools::ConfigureProtection", "{\"action\":\"add\",\"path\":\"c:\\\\windows\"}"));
    EXPECT_EQ(again.text,
              ToolErr("FileTools::ConfigureProtection", "ALREADY_PROTECTED", "Path is already in protection list"));

    // An entry covers what lies below it, not just the folder itself.
    Answer refused(Call("FileTools::Delete", DeleteArgs(JP(L"keep\\f.txt"), "file", ",\"to_trash\":false")));
    EXPECT_EQ(refused.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", ""), 0), 0u) << refused.text;
    // Deleting the test folder recursively would take keep along, so a parent of a protected place
    // is refused too.
    Answer parent(Call("FileTools::Delete", DeleteArgs(J(dir_), "dir", ",\"recursive\":true,\"to_trash\":false")));
    EXPECT_EQ(parent.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", ""), 0), 0u) << parent.text;
    Answer sibling(Call("FileTools::Delete", DeleteArgs(JP(L"keeper\\f.txt"), "file", ",\"to_trash\":false")));
    EXPECT_EQ(sibling.Get("message"), "File deleted");  // "keep" does not protect "keeper"
    EXPECT_TRUE(Exists(L"keep\\f.txt"));

    Answer list(Call("FileTools::ConfigureProtection", "{\"action\":\"list\"}"));
    EXPECT_EQ(list.Get("source"), "custom");
    // Removal finds the entry by its upper-case spelling and brings the list back to the four
    // defaults.
    Answer remove(Call("FileTools::ConfigureProtection", "{\"action\":\"remove\",\"path\":" + JP(L"KEEP") + "}"));
    EXPECT_EQ(remove.Get("protected_paths_count"), "4");
    Answer notThere(Call("FileTools::ConfigureProtection", "{\"action\":\"remove\",\"path\":\"D:\\\\x\"}"));
    EXPECT_EQ(notThere.text,
              ToolErr("FileTools::ConfigureProtection", "NOT_FOUND", "Path not found in protection list"));
    // A cleared list is kept as an empty one. It must not be mistaken for an absent list, which
    // would bring the four defaults back into the next listing.
    Answer cleared(Call("FileTools::ConfigureProtection", "{\"action\":\"clear\"}"));
    EXPECT_EQ(cleared.Get("protected_paths_count"), "0");
    Answer empty(Call("FileTools::ConfigureProtection", "{\"action\":\"list\"}"));
    EXPECT_EQ(empty.Get("protected_paths"), "");
    EXPECT_EQ(empty.Get("count"), "0");
    // The system folders stay protected after the user's list was cleared.
    Answer system(Call("FileTools::Delete", DeleteArgs("\"C:\\\\Windows\\\\win.ini\"", "file")));
    EXPECT_EQ(system.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", ""), 0), 0u);

    // Resetting writes the defaults to memory, yet the source is reported as "defaults", so that
    // field reflects the content of the list rather than whether the key exists.
    Answer reset(Call("FileTools::ConfigureProtection", "{\"action\":\"reset_defaults\"}"));
    EXPECT_EQ(reset.Get("protected_paths[3]"), "C:\\ProgramData");
    EXPECT_EQ(reset.Get("source"), "defaults");
    // Entries are stored as one string separated by bars, in a fixed order.
    EXPECT_EQ(Memory("Delete_ProtectedPaths"), "C:\\Windows|C:\\Program Files|C:\\Program Files (x86)|C:\\ProgramData");
    // A number is converted to text before it is matched, so the message can quote it as '5'.
    Answer number(Call("FileTools::ConfigureProtection", "{\"action\":5}"));
    EXPECT_EQ(number.text, ToolErr("FileTools::ConfigureProtection", "INVALID_ACTION",
                                   "Unknown action '5'. Use: list, add, remove, clear, reset_defaults"));
    // Only the code is pinned for a missing action, whereas the missing path below is compared
    // with its full wording.
    Answer none(Call("FileTools::ConfigureProtection", "{}"));
    EXPECT_EQ(none.text.rfind(ToolErr("FileTools::ConfigureProtection", "MISSING_ACTION", ""), 0), 0u);
    Answer noPath(Call("FileTools::ConfigureProtection", "{\"action\":\"add\"}"));
    EXPECT_EQ(noPath.text,
              ToolErr("FileTools::ConfigureProtection", "MISSING_PATH", "Parameter 'path' required for add action"));
}

// Every spelling of a protected place is refused: the "\\?\", "\\.\" and share forms once went straight past the
// comparison with the list.
TEST_F(FilesTest, DeleteProtectionHoldsForEveryPathSpelling) {
    // The protected file really exists, and the deletes below are permanent, so a spelling that
    // passed the check would remove it.
    CreateDirectoryW(P(L"keep").c_str(), nullptr);
    Put(L"keep\\f.txt", "x");
    Answer add(Call("FileTools::ConfigureProtection", "{\"action\":\"add\",\"path\":" + JP(L"keep") + "}"));
    ASSERT_EQ(add.Get("success"), "true") << add.text;
    // The absolute local path is the base from which the alternative spellings below are
    // assembled.
    const std::wstring local = P(L"keep");                                          // X:\...\keep
    // Swaps the colon after the drive letter for a dollar sign, as administrative shares are
    // named: C:\t\keep becomes C$\t\keep, ready to follow a host name.
    const std::wstring share = std::wstring(1, local[0]) + L"$" + local.substr(2);  // X$\...\keep
    // Covers device prefixes, a detour through "..", host names in two letter cases, the loopback
    // address, the long UNC form and forward slashes. Each one names the same folder as the plain
    // path that was added.
    const std::wstring forms[] = {
        L"\\\\?\\" + local,
        L"\\\\.\\" + local,
        L"\\\\?\\" + local + L"\\..\\keep",
        L"\\\\localhost\\" + share,
        L"\\\\LOCALHOST\\" + share,
        L"\\\\127.0.0.1\\" + share,
        L"\\\\?\\UNC\\localhost\\" + share,
        L"//localhost/" + share,
    };
    for (const std::wstring& form : forms) {
        SCOPED_TRACE(HTP_WideToUtf8(form));
        // Each spelling is tried on a file inside the folder and on the folder itself, because the
        // two requests use different target types.
        for (const std::string& args : {DeleteArgs(J(form + L"\\f.txt"), "file", ",\"to_trash\":false"),
                                        DeleteArgs(J(form), "dir", ",\"recursive\":true,\"to_trash\":false")}) {
            Answer a(Call("FileTools::Delete", args));
            EXPECT_EQ(a.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", "Path is in protected list."), 0), 0u)
                << a.text;
        }
    }
    // After C++ and JSON decoding the path is \\?\C:\Windows\win.ini, so the prefix handling also
    // has to hold for the built-in entries.
    Answer system(Call("FileTools::Delete", DeleteArgs("\"\\\\\\\\?\\\\C:\\\\Windows\\\\win.ini\"", "file")));
    EXPECT_EQ(system.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", ""), 0), 0u) << system.text;
    // A device or volume path has no drive form to compare: refused rather than guessed.
    Answer device(Call("FileTools::Delete",
                       DeleteArgs("\"\\\\\\\\?\\\\Volume{00000000-0000-0000-0000-000000000000}\\\\x\"", "file")));
    EXPECT_EQ(device.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", "Device and volume paths"), 0), 0u)
        << device.text;
    // Checked on disk as well, since an error text alone would not show that the file survived all
    // the requests.
    EXPECT_TRUE(Exists(L"keep\\f.txt"));
}

// Entries were once stored as given, so a relative or roundabout entry protected nothing; an entry naming a file
// did not stop a pattern that matched it.
TEST_F(FilesTest, ProtectionEntriesAreCanonicalAndHoldAgainstPatterns) {
    ASSERT_EQ(MCP_MemoryStore("BaseDir", dir_, 1, 0, 0), 1);  // relative paths resolve here
    // The folders must exist before the files are placed in them.
    for (const wchar_t* folder : {L"rel", L"round", L"pat"})
        CreateDirectoryW(P(folder).c_str(), nullptr);
    for (const wchar_t* file : {L"rel\\f.txt", L"round\\f.txt", L"pat\\keep.txt", L"pat\\other.txt"})
        Put(file, "x");
    // The three entries are a relative path, a detour through a folder that does not exist and
    // ends in a backslash, and a single file. Each has to be reduced to the place it names before
    // it can be compared.
    const std::string entries[] = {"\"rel\"", J(P(L"nothing\\..\\round\\")), JP(L"pat\\keep.txt")};
    for (const std::string& entry : entries) {
        Answer add(Call("FileTools::ConfigureProtection", "{\"action\":\"add\",\"path\":" + entry + "}"));
        EXPECT_EQ(add.Get("success"), "true") << add.text;
    }
    // Stored as full paths; letter case comes from the file system, so it is not compared.
    const std::string stored = plain::Lower(Memory("Delete_ProtectedPaths"));
    // The bars around each path force a match on a whole entry, so a longer path starting the same
    // way does not count. The extra bar at the end lets the last entry match; the first needs no
    // such help because the defaults come before the added ones.
    for (const wchar_t* place : {L"rel", L"round", L"pat\\keep.txt"})
        EXPECT_NE((stored + "|").find(plain::Lower("|" + HTP_WideToUtf8(P(place)) + "|")), std::string::npos) << stored;
    // The detour was stored as its plain folder, so adding that folder directly, in upper case, is
    // recognised as a duplicate.
    Answer twice(Call("FileTools::ConfigureProtection", "{\"action\":\"add\",\"path\":" + JP(L"ROUND") + "}"));
    EXPECT_EQ(twice.text,
              ToolErr("FileTools::ConfigureProtection", "ALREADY_PROTECTED", "Path is already in protection list"));
    // Decodes to \\.\PhysicalDrive0, which has no folder path to store, so it is refused when
    // added instead of staying in the list as an entry that matches nothing.
    Answer device(
        Call("FileTools::ConfigureProtection", "{\"action\":\"add\",\"path\":\"\\\\\\\\.\\\\PhysicalDrive0\"}"));
    EXPECT_EQ(device.text.rfind(ToolErr("FileTools::ConfigureProtection", "INVALID_PATH", ""), 0), 0u) << device.text;

    // Two files are covered by a protected folder and the third is itself the entry; all are
    // refused in the same way.
    for (const wchar_t* file : {L"rel\\f.txt", L"round\\f.txt", L"pat\\keep.txt"}) {
        Answer a(Call("FileTools::Delete", DeleteArgs(JP(file), "file", ",\"to_trash\":false")));
        EXPECT_EQ(a.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", ""), 0), 0u) << a.text;
    }
    // The pattern matches keep.txt and other.txt. One protected match refuses the whole request
    // before the first deletion, rather than skipping that file and deleting the other.
    Answer pattern(Call("FileTools::Delete",
                        DeleteArgs(JP(L"pat\\*.txt"), "file", ",\"confirm_multiple\":true,\"to_trash\":false")));
    EXPECT_EQ(pattern.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", ""), 0), 0u) << pattern.text;
    EXPECT_TRUE(Exists(L"pat\\other.txt"));  // nothing of the pattern was deleted
    // This pattern matches only other.txt, so the protected neighbour does not block it, and a
    // single match needs no confirm_multiple.
    Answer unrelated(Call("FileTools::Delete", DeleteArgs(JP(L"pat\\o*.txt"), "file", ",\"to_trash\":false")));
    EXPECT_EQ(unrelated.Get("message"), "Wildcard delete: 1 deleted, 0 failed") << unrelated.text;

    // An entry stored in the old, non-canonical form still protects its place.
    CreateDirectoryW(P(L"old").c_str(), nullptr);
    Put(L"old\\f.txt", "x");
    // Writes the list directly, bypassing the conversion done when an entry is added, and replaces
    // the former entries. It now holds a relative path and a detour through x, a folder that does
    // not exist, so entries also have to be resolved when they are read.
    ASSERT_EQ(
        MCP_MemoryStore("Delete_ProtectedPaths", HTP_Utf8ToWide("old|" + HTP_WideToUtf8(P(L"x\\..\\pat"))), 1, 0, 0),
        1);
    for (const wchar_t* file : {L"old\\f.txt", L"pat\\keep.txt"}) {
        Answer a(Call("FileTools::Delete", DeleteArgs(JP(file), "file", ",\"to_trash\":false")));
        EXPECT_EQ(a.text.rfind(ToolErr("FileTools::Delete", "PATH_PROTECTED", ""), 0), 0u) << a.text;
    }
    // The stored text ends in x\..\pat while the request says pat. Both are resolved before
    // comparison, so the entry is found and only "old" remains of the two.
    Answer removed(Call("FileTools::ConfigureProtection", "{\"action\":\"remove\",\"path\":" + JP(L"pat") + "}"));
    EXPECT_EQ(removed.Get("protected_paths_count"), "1") << removed.text;  // found by the place it names
    // None of the refused requests may have touched the files that were protected at the time.
    for (const wchar_t* file : {L"rel\\f.txt", L"round\\f.txt", L"old\\f.txt"})
        EXPECT_TRUE(Exists(file));
}

// Refusals by the file system come back as a payload with "copied" and the Windows error code,
// while invalid requests get a plain error text. The tests read fields for the first kind and
// compare the full text for the second.
TEST_F(FilesTest, CopyOverwriteRules) {
    Put(L"src.txt", "new");
    Put(L"dst.txt", "old");
    Answer refused(Call("FileTools::Copy",
                        "{\"source_path\":" + JP(L"src.txt") + ",\"destination_path\":" + JP(L"dst.txt") + "}"));
    EXPECT_EQ(refused.status, "ERROR");  // replacing is opt-in
    EXPECT_EQ(refused.Get("copied"), "0");
    EXPECT_EQ(refused.Get("win32.last_error"), std::to_string(ERROR_FILE_EXISTS));
    // The reason was once a bare number ("FAILED (win32=80)").
    EXPECT_TRUE(FailedInWords(refused.Get("message"), ERROR_FILE_EXISTS)) << refused.text;
    EXPECT_EQ(Bytes(L"dst.txt"), "old");

    // The same request succeeds once overwrite is given, and exists_before still tells that a file
    // was replaced.
    Answer ok(Call("FileTools::Copy", "{\"source_path\":" + JP(L"src.txt") + ",\"destination_path\":" + JP(L"dst.txt") +
                                          ",\"overwrite\":\"YES\"}"));
    EXPECT_EQ(ok.status, "COMPLETED") << ok.text;
    EXPECT_EQ(ok.Get("copied"), "1");
    EXPECT_EQ(ok.Get("destination.exists_before"), "1");
    EXPECT_EQ(Bytes(L"dst.txt"), "new");
    // A copy without output arguments carries no io section in its answer.
    EXPECT_FALSE(ok.HasIo());

    // The missing parent folders are reported as a Windows error and are not created silently.
    Answer noDirs(Call("FileTools::Copy",
                       "{\"source_path\":" + JP(L"src.txt") + ",\"destination_path\":" + JP(L"x\\y\\c.txt") + "}"));
    EXPECT_EQ(noDirs.status, "ERROR");
    EXPECT_EQ(noDirs.Get("win32.last_error"), std::to_string(ERROR_PATH_NOT_FOUND));
    // The same destination works with create_dirs, given here as 1. The memory key routes the
    // answer text, not the content of the copied file.
    Answer dirs(Call("FileTools::Copy", "{\"source_path\":" + JP(L"src.txt") + ",\"destination_path\":" +
                                            JP(L"x\\y\\c.txt") + ",\"create_dirs\":1,\"output_memory_key\":\"cp\"}"));
    EXPECT_EQ(Bytes(L"x\\y\\c.txt"), "new");
    EXPECT_EQ(Memory("cp"), dirs.text);

    struct Case {
        std::string args, code, message;
    };
    // The last row depends on the copy above, which created the folder x; without it the
    // destination would not be a directory. The paths nope and d are never created.
    const Case cases[] = {
        {"{\"destination_path\":" + JP(L"d") + "}", "MISSING_PARAMETER", "Missing 'source_path'."},
        {"{\"source_path\":" + JP(L"nope") + ",\"destination_path\":" + JP(L"d") + "}", "SOURCE_NOT_FOUND",
         "Source not found: " + UTL_Win32ErrorText(ERROR_FILE_NOT_FOUND)},
        {"{\"source_path\":" + J(dir_) + ",\"destination_path\":" + JP(L"d") + "}", "SOURCE_IS_DIRECTORY",
         "Source is a directory (file copy only)."},
        {"{\"source_path\":" + JP(L"src.txt") + ",\"destination_path\":" + JP(L"x") + ",\"overwrite\":true}",
         "DEST_IS_DIRECTORY", "Destination is a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Answer a(Call("FileTools::Copy", c.args));
        EXPECT_EQ(a.text, ToolErr("FileTools::Copy", c.code, c.message));
    }
}

// The order of calls matters: the refused moves must leave all four items in place, because the
// successful moves after them use the same names.
TEST_F(FilesTest, MoveRules) {
    Put(L"a.txt", "a");
    Put(L"b.txt", "b");
    CreateDirectoryW(P(L"d1").c_str(), nullptr);
    CreateDirectoryW(P(L"d2").c_str(), nullptr);
    struct Case {
        std::string src, dst, extra, code, message;
    };
    // Without overwrite, an existing destination is the reason even when the kinds differ. Only
    // with overwrite does the mismatch between file and folder become the reason, with a separate
    // code for each direction.
    const Case cases[] = {
        {"a.txt", "b.txt", "", "DEST_EXISTS", "Destination exists; overwrite disabled."},
        {"a.txt", "d1", "", "DEST_EXISTS", "Destination exists; overwrite disabled."},  // before any kind check
        {"a.txt", "d1", ",\"overwrite\":1", "DEST_IS_DIRECTORY", "Cannot move a file onto a directory path."},
        {"d1", "b.txt", ",\"overwrite\":1", "DEST_IS_FILE", "Cannot move a directory onto a file path."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src + "->" + c.dst);
        Answer a(Call("FileTools::Move", "{\"source_path\":" + JP(HTP_Utf8ToWide(c.src)) +
                                             ",\"destination_path\":" + JP(HTP_Utf8ToWide(c.dst)) + c.extra + "}"));
        EXPECT_EQ(a.text, ToolErr("FileTools::Move", c.code, c.message));
    }
    // The destination keeps its own content after the refusals, which shows that no move had
    // started.
    EXPECT_EQ(Bytes(L"b.txt"), "b");

    Answer rename(
        Call("FileTools::Move", "{\"source_path\":" + JP(L"a.txt") + ",\"destination_path\":" + JP(L"c.txt") + "}"));
    EXPECT_EQ(rename.status, "COMPLETED") << rename.text;
    EXPECT_EQ(rename.Get("moved"), "1");
    EXPECT_EQ(rename.Get("destination.exists_before"), "0");
    EXPECT_FALSE(Exists(L"a.txt"));
    EXPECT_EQ(Bytes(L"c.txt"), "a");

    // Replaces b.txt with the file renamed a moment ago, so its content changes from "b" to "a".
    Answer replace(Call("FileTools::Move", "{\"source_path\":" + JP(L"c.txt") +
                                               ",\"destination_path\":" + JP(L"b.txt") + ",\"overwrite\":\"true\"}"));
    EXPECT_EQ(replace.Get("moved"), "1");
    EXPECT_EQ(Bytes(L"b.txt"), "a");

    // Overwrite does not extend to replacing one folder with another. This failure is a payload
    // with moved 0 rather than a plain error text, and the source folder stays.
    Answer dirOnDir(Call("FileTools::Move", "{\"source_path\":" + JP(L"d1") + ",\"destination_path\":" + JP(L"d2") +
                                                ",\"overwrite\":true}"));
    EXPECT_EQ(dirOnDir.status, "ERROR");
    EXPECT_EQ(dirOnDir.Get("moved"), "0");
    EXPECT_EQ(dirOnDir.Get("destination.is_dir_before"), "1");
    EXPECT_TRUE(Exists(L"d1"));

    // Moves the folder that survived the refused replacement. Both missing parents are created
    // first, and the source is reported as a directory although it is no longer at its old path.
    Answer deep(Call("FileTools::Move", "{\"source_path\":" + JP(L"d1") + ",\"destination_path\":" + JP(L"n1\\n2\\d1") +
                                            ",\"create_dirs\":\"on\"}"));
    EXPECT_EQ(deep.Get("moved"), "1") << deep.text;
    EXPECT_EQ(deep.Get("source.is_dir"), "1");
    EXPECT_TRUE(Exists(L"n1\\n2\\d1"));
}

// The folder holds eight entries: six visible files, one hidden file and one folder. The total
// counts entries that match the pattern even if another filter then leaves them out, so it can
// exceed the number returned.
TEST_F(FilesTest, DirectoryListingFilters) {
    for (const wchar_t* name : {L"1.txt", L"2.txt", L"3.txt", L"4.txt", L"5.txt", L"other.log"})
        Put(name, "abc");
    Put(L"hidden.txt", "h");
    SetFileAttributesW(P(L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryW(P(L"sub").c_str(), nullptr);
    struct Case {
        std::string extra;
        std::string total, returned, truncated;
    };
    // The padded and quoted pattern is cleaned to *.txt, which matches six files and returns five
    // because one is hidden. With max_entries 2 the third match is still counted, which sets the
    // truncated flag and ends the scan, giving 3 and 2. Turning off both files and folders returns
    // nothing but still counts all eight.
    const Case cases[] = {
        {"", "8", "7", "0"},  // hidden counted, not listed
        {",\"include_hidden\":true", "8", "8", "0"},
        {",\"pattern\":\" '*.txt' \"", "6", "5", "0"},
        {",\"pattern\":\"*.txt\",\"max_entries\":2", "3", "2", "1"},
        {",\"pattern\":\"*.none\"", "0", "0", "0"},
        {",\"include_files\":false,\"include_dirs\":false", "8", "0", "0"},
        {",\"include_files\":\"no\"", "8", "1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Answer a(Call("FileTools::GetDirectoryListing", "{\"path\":" + J(dir_) + c.extra + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.Get("stats.total_entries"), c.total);
        EXPECT_EQ(a.Get("stats.returned_entries"), c.returned);
        EXPECT_EQ(a.Get("stats.truncated"), c.truncated);
        EXPECT_EQ(a.Resp("io.outcome.output.kind"), "text");  // the listing always routes
    }
    // Uses the second name of the tool. A max_entries of 0 does not mean an empty list: the answer
    // reports 20000 as the limit in effect.
    Answer dirs(Call("FileTools::dirlist", "{\"path\":" + J(dir_) + ",\"include_files\":false,\"max_entries\":0}"));
    EXPECT_EQ(dirs.Get("entries[0].name"), "sub");
    EXPECT_EQ(dirs.Get("entries[0].kind"), "directory");
    EXPECT_EQ(dirs.Get("entries[0].size_bytes"), "0");
    // Hexadecimal 10 is the Windows directory attribute, written with the &H prefix.
    EXPECT_EQ(dirs.Get("entries[0].attributes_hex"), "&H10");
    EXPECT_EQ(dirs.Get("filter.max_entries"), "20000");
    Answer one(Call("FileTools::dirlist", "{\"path\":" + J(dir_) + ",\"pattern\":\"other.log\"}"));
    EXPECT_EQ(one.Get("entries[0].size_bytes"), "3");
    EXPECT_EQ(one.Get("filter.pattern"), "other.log");

    Answer mem(Call("FileTools::GetDirectoryListing", "{\"path\":" + J(dir_) + ",\"output_memory_key\":\"ls\"}"));
    EXPECT_EQ(Memory("ls"), mem.text);
    // The key was filled by the call just before, so overwrite false has something to protect and
    // the call is refused.
    Answer taken(Call("FileTools::GetDirectoryListing",
                      "{\"path\":" + J(dir_) + ",\"output_memory_key\":\"ls\",\"overwrite\":false}"));
    EXPECT_EQ(taken.text.rfind(ToolErr("FileTools::GetDirectoryListing", "TARGET_EXISTS", ""), 0), 0u) << taken.text;

    struct Err {
        std::string args, code, message;
    };
    // The second message is cut off right after the opening quote, because the path that follows
    // depends on the test folder. A pattern with separators is refused, so it cannot lead the
    // listing out of the named folder.
    const Err errs[] = {
        {"{}", "MISSING_PARAMETER", "Missing 'path' or 'root_dir'."},
        {"{\"path\":" + JP(L"none") + "}", "DIR_NOT_FOUND", "Directory not found. Win32=2 path='"},
        {"{\"path\":" + J(dir_) + ",\"pattern\":\"..\\\\..\\\\*\"}", "INVALID_PARAMETER",
         "pattern must not contain a path separator."},
    };
    // A file named as the folder is refused; Wine reports the folder form of a file path as not found.
    Answer file(Call("FileTools::GetDirectoryListing", "{\"path\":" + JP(L"1.txt") + "}"));
    EXPECT_EQ(file.status, "ERROR");
    EXPECT_TRUE(file.text.find("(Code: NOT_A_DIRECTORY)") != std::string::npos ||
                file.text.find("(Code: DIR_NOT_FOUND)") != std::string::npos)
        << file.text;
    for (const Err& e : errs) {
        SCOPED_TRACE(e.args);
        Answer a(Call("FileTools::GetDirectoryListing", e.args));
        // A prefix comparison, needed for the message that ends in a path.
        EXPECT_EQ(a.text.rfind(ToolErr("FileTools::GetDirectoryListing", e.code, e.message), 0), 0u) << a.text;
    }
}

// The paths of a listing's entries, sorted (the file system gives them in its own order), joined by "|".
std::string ListedPaths(const Answer& a) {
    std::vector<std::string> paths;
    // The answer gives no length here, so the loop stops at the first index without a kind. It
    // relies on a missing field reading as an empty string.
    for (int i = 0; !a.Get("entries[" + std::to_string(i) + "].kind").empty(); ++i)
        paths.push_back(a.Get("entries[" + std::to_string(i) + "].path"));
    // Sorting compares bytes, so upper case comes before lower case. The expected lists must
    // follow the same order, with F.TXT ahead of a.txt.
    std::sort(paths.begin(), paths.end());
    std::string joined;
    for (const std::string& p : paths)
        joined += (joined.empty() ? "" : "|") + p;
    return joined;
}

// FileTools::List once listed one level whatever its arguments said: recursion, depth, globs and fields were ignored.
TEST_F(FilesTest, ListHonoursEveryArgumentOfItsSchema) {
    // Parents come before children in this list because CreateDirectoryW creates only the last
    // folder of a path.
    for (const wchar_t* dir : {L"sub", L"sub\\deep", L"skip"})
        CreateDirectoryW(P(dir).c_str(), nullptr);
    for (const wchar_t* name : {L"a.txt", L"b.log", L"F.TXT", L"sub\\c.txt", L"sub\\deep\\d.txt", L"skip\\x.txt"})
        Put(name, "abc");
    // The hidden file must stay out of each result except the one that asks for hidden entries.
    Put(L"sub\\h.txt", "h");
    SetFileAttributesW(P(L"sub\\h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    struct Case {
        std::string extra;
        std::string paths;
    };
    const Case cases[] = {
        {"", "F.TXT|a.txt|b.log|skip|skip\\x.txt|sub|sub\\c.txt|sub\\deep|sub\\deep\\d.txt"},  // recursive by default
        {",\"recursive\":false", "F.TXT|a.txt|b.log|skip|sub"},
        {",\"max_depth\":2", "F.TXT|a.txt|b.log|skip|skip\\x.txt|sub|sub\\c.txt|sub\\deep"},
        {",\"include_glob\":\"*.txt\"", "F.TXT|a.txt|skip\\x.txt|sub\\c.txt|sub\\deep\\d.txt"},
        {",\"include_glob\":\"sub/*.txt; b.*\"", "b.log|sub\\c.txt|sub\\deep\\d.txt"},
        {",\"exclude_glob\":\"skip,*.log,*\\\\deep\"",
         "F.TXT|a.txt|sub|sub\\c.txt"},  // excluded folders are not entered
        {",\"include_glob\":\"*.TXT\",\"case_sensitive\":true", "F.TXT"},
        {",\"include_files\":\"no\"", "skip|sub|sub\\deep"},
        {",\"include_dirs\":0,\"include_hidden\":true,\"include_glob\":\"sub\\\\*\"",
         "sub\\c.txt|sub\\deep\\d.txt|sub\\h.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Answer a(Call("FileTools::List", "{\"root_dir\":" + J(dir_) + c.extra + "}"));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(ListedPaths(a), c.paths);
        // None of these filters may be reported as truncation; that flag belongs to the entry
        // limit checked next.
        EXPECT_EQ(a.Get("stats.truncated"), "0");
    }

    // Also covers "path" as another name for root_dir. Nine entries would be listed, so a limit of
    // 3 has to cut the result and say so.
    Answer capped(Call("FileTools::List", "{\"path\":" + J(dir_) + ",\"max_entries\":3}"));
    EXPECT_EQ(capped.Get("stats.returned_entries"), "3");
    EXPECT_EQ(capped.Get("stats.truncated"), "1");

    // Default fields: depth, path relative to the root, size and last-write time; attributes only when asked.
    Answer deep(Call("FileTools::List", "{\"root_dir\":" + J(dir_) + ",\"include_glob\":\"*d.txt\"}"));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(P(L"sub\\deep\\d.txt").c_str(), GetFileExInfoStandard, &data));
    // Windows returns the time as two 32-bit halves. The high half is widened before the shift,
    // since shifting a 32-bit value by 32 would be undefined, and the result is the single number
    // the tool prints.
    const uint64_t written =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(deep.Get("entries[0].name"), "d.txt");
    // Depth counts from 1 directly below the root: sub is 1, deep is 2 and the file in it is 3.
    EXPECT_EQ(deep.Get("entries[0].depth"), "3");
    EXPECT_EQ(deep.Get("entries[0].size_bytes"), "3");
    EXPECT_EQ(deep.Get("entries[0].last_write_filetime"), std::to_string(written));
    EXPECT_EQ(deep.Get("entries[0].attributes_dec"), "");
    // Reverses each field default: the path becomes absolute, size and time disappear, and
    // attributes appear. Recursion is off so that only the file at the top can match.
    Answer full(Call("FileTools::List", "{\"root_dir\":" + J(dir_) +
                                            ",\"recursive\":false,\"include_glob\":\"a.txt\",\"relative_paths\":false,"
                                            "\"with_size\":false,\"with_times\":\"no\",\"with_attributes\":true}"));
    EXPECT_EQ(full.Get("entries[0].path"), HTP_WideToUtf8(P(L"a.txt")));
    EXPECT_EQ(full.Get("entries[0].size_bytes"), "");
    EXPECT_EQ(full.Get("entries[0].last_write_filetime"), "");
    EXPECT_NE(full.Get("entries[0].attributes_hex"), "");

    Answer missing(Call("FileTools::List", "{\"recursive\":true}"));
    EXPECT_EQ(missing.text,
              ToolErr("FileTools::List", "MISSING_PARAMETER", "Missing 'root_dir' (or its alias 'path')."));
}

// The rows run in order against one folder, and the last two use the same path: it fails without
// recursive and then succeeds with it, which requires that the failed attempt created nothing.
TEST_F(FilesTest, CreateDirectory) {
    Put(L"file", "x");
    struct Case {
        std::wstring path;
        std::string extra;
        std::string status, created, err;
    };
    // An existing folder counts as success with created 0, so the call can be repeated. An
    // existing file of that name is an error instead, even with recursive, with Windows code 183
    // for a name that already exists.
    const Case cases[] = {
        {dir_, "", "COMPLETED", "0", "0"},
        {dir_ + L"\\one\\", "", "COMPLETED", "1", "0"},
        {dir_ + L"\\file", ",\"recursive\":true", "ERROR", "0", "183"},
        {dir_ + L"\\p\\q", "", "ERROR", "0", std::to_string(ERROR_PATH_NOT_FOUND)},
        {dir_ + L"\\p\\q", ",\"recursive\":\"Enabled\"", "COMPLETED", "1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HTP_WideToUtf8(c.path) + c.extra);
        Answer a(Call("FileTools::CreateDirectory", "{\"path\":" + J(c.path) + c.extra + "}"));
        EXPECT_EQ(a.status, c.status) << a.text;
        EXPECT_EQ(a.Get("created"), c.created);
        EXPECT_EQ(a.Get("win32.last_error"), c.err);
        // The message is a plain OK on success. On failure it has to explain the code in words, so
        // the expected number is converted and passed to the helper.
        if (c.err == "0") {
            EXPECT_EQ(a.Get("message"), "OK");
        } else {
            EXPECT_TRUE(FailedInWords(a.Get("message"), static_cast<uint32_t>(std::stoul(c.err)))) << a.text;
        }
        // The reported path has no trailing backslash, even in the row whose argument ends with
        // one.
        EXPECT_NE(a.Get("path.abs").back(), '\\');
    }
    EXPECT_TRUE(Exists(L"p\\q"));
    // The refused request on the file's name must not have replaced or emptied the file.
    EXPECT_EQ(Bytes(L"file"), "x");
    // A drive root is the exception to trimming: without its backslash, C: would mean the current
    // folder of that drive.
    Answer root(Call("FileTools::CreateDirectory", "{\"path\":\"C:\\\\\"}"));
    EXPECT_EQ(root.status, "COMPLETED");
    EXPECT_EQ(root.Get("path.abs"), "C:\\");
    // The wildcard is refused from the argument text alone, with an exact message that names the
    // offending character, although it sits in a parent part and not in the last one.
    Answer star(Call("FileTools::CreateDirectory", "{\"path\":\"C:\\\\a*\\\\b\"}"));
    EXPECT_EQ(star.text, ToolErr("FileTools::CreateDirectory", "INVALID_PARAMETER",
                                 "'path' contains invalid wildcard character '*'."));
}

}  // namespace
