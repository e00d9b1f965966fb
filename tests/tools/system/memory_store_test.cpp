#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/file_utils.h"
#include "core/base_files.h"
#include "config/config_file.h"
#include "server/lifecycle.h"
#include "tools/registry/tool_io_memory.h"
#include "tests/tools/system/memory_fixture.h"
#include "tools/system/memory_store.h"

namespace {

using memfix::FakeNow;
using memfix::kSecond;
using memfix::StoreTest;

// The id of a process that has ended and whose handles are all closed.
uint32_t EndedProcessId() {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    wchar_t cmd[] = L"cmd.exe /c exit 0";
    if (!CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return 0;
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The platform may keep an ended process openable for a moment after its last handle closed.
    for (int i = 0; i < 100 && BAS_ProcessExists(pi.dwProcessId) != 0; ++i)
        Sleep(50);
    return BAS_ProcessExists(pi.dwProcessId) == 0 ? pi.dwProcessId : 0;
}

TEST_F(StoreTest, PermanentValueIsItsUtf16FileAndACachedCopy) {
    ASSERT_EQ(MCP_MemoryStore("note", L"h\u00e9", 1, 0, 0), 1);
    EXPECT_EQ(testenv::ReadBytes(File("note")), std::string("h\0\xE9\0", 4));  // UTF-16LE, no mark

    int32_t found = 0, isTemp = 0;
    std::string type;
    EXPECT_EQ(Recall("note", found, isTemp, type), "h\xC3\xA9");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(isTemp, 1);  // the cached copy
    EXPECT_EQ(type, "PERMANENT");

    // After a restart the first recall reads the file, the second the copy it cached.
    MCP_MemoryInitTree();
    Recall("note", found, isTemp, type);
    EXPECT_EQ(isTemp, 0);
    EXPECT_EQ(type, "PERMANENT");
    Recall("note", found, isTemp, type);
    EXPECT_EQ(isTemp, 1);
}

TEST_F(StoreTest, RefusesKeysThatCannotBeStored) {
    EXPECT_EQ(MCP_MemoryStore("", L"v", 0, 0, 0), 0);
    EXPECT_EQ(MCP_MemoryStore("", L"v", 1, 0, 0), 0);
    EXPECT_EQ(MCP_MemoryRecall(""), L"");
    // Keys of separators, dots or device names get escaped names of their own inside the Memory folder.
    for (const char* key : {"::", "...", "NUL", "con", "con.txt", "COM1", "..\\..\\escape"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(MCP_MemoryStore(key, std::wstring(L"v") + HTP_Utf8ToWide(key), 1, 0, 0), 1);
        EXPECT_TRUE(FileExists(key));
    }
    EXPECT_EQ(GetFileAttributesW((scratch_ + L"\\escape").c_str()), INVALID_FILE_ATTRIBUTES);
    MCP_MemoryInitTree();
    for (const char* key : {"::", "...", "NUL", "con", "con.txt", "COM1", "..\\..\\escape"})
        EXPECT_EQ(MCP_MemoryRecall(key), std::wstring(L"v") + HTP_Utf8ToWide(key)) << key;
    // A key whose escaped name is too long keeps the earlier, sanitised name; made only of colons it has none.
    const std::string colons(100, ':');
    EXPECT_EQ(MCP_MemoryStore(colons, L"v", 1, 0, 0), 0);
    EXPECT_EQ(MCP_MemoryStore(colons, L"v", 0, 0, 0), 1);
    EXPECT_EQ(MCP_MemoryRecall(colons), L"v");
}

TEST_F(StoreTest, EveryKeyHasAFileOfItsOwn) {
    struct Case {
        const char* key;
        const wchar_t* file;
    };
    const Case cases[] = {
        {"ab", L"ab.mem"},
        {"a:b", L"a%3Ab.mem"},
        {"AB", L"^A^B.mem"},  // the file system would take "ab" and "AB" for one name
        {"Timer::Result::7::a", L"^Timer%3A%3A^Result%3A%3A7%3A%3Aa.mem"},
        {"x.y z%^~", L"x%2Ey%20z%25%5E%7E.mem"},
        {"con", L"%63on.mem"},  // "con.mem" would open the console
        {"\xC3\x84\xC3\xA4", L"^\u00c4\u00e4.mem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(INT_Memory_FileNameOfKey(c.key), c.file);
        EXPECT_EQ(INT_Memory_KeyOfFileName(c.file), c.key);
        ASSERT_EQ(MCP_MemoryStore(c.key, HTP_Utf8ToWide(c.key), 1, 0, 0), 1);
    }
    MCP_MemoryInitTree();
    for (const Case& c : cases)
        EXPECT_EQ(MCP_MemoryRecall(c.key), HTP_Utf8ToWide(c.key)) << c.key;
    EXPECT_EQ(MCP_MemoryListKeys(1, "*:*"), "Timer::Result::7::a\r\na:b");
    // A name that escaping does not produce is not taken for a key (here: one of an earlier version).
    EXPECT_EQ(INT_Memory_KeyOfFileName(L"ab"), "ab");
    EXPECT_EQ(INT_Memory_KeyOfFileName(L"a^b.mem"), "a^b.mem");
}

TEST_F(StoreTest, ReadsAndMovesFilesOfTheEarlierNaming) {
    CreateDirectoryW(folder_.c_str(), nullptr);
    ASSERT_TRUE(testenv::WriteBytes(RawFile(L"TimerJob7"), std::string("o\0l\0d\0", 6)));
    ASSERT_TRUE(testenv::WriteBytes(RawFile(L"BaseDir"), std::string("C\0:\0", 4)));
    ASSERT_TRUE(testenv::WriteBytes(RawFile(L"TimerResult70b"), std::string("r\0", 2)));
    EXPECT_EQ(MCP_MemoryKeyExists("Timer::Job::7"), 1);
    int32_t perm = 0, exists = 0;
    MCP_MemoryKeyStatus("Timer::Result::70::b", perm, exists);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(perm, 1);

    // A recall reads the old file and moves it under the key's own name.
    EXPECT_EQ(MCP_MemoryRecall("Timer::Job::7"), L"old");
    EXPECT_TRUE(FileExists("Timer::Job::7"));
    EXPECT_FALSE(RawFileExists(L"TimerJob7"));
    // A store supersedes the old file.
    ASSERT_EQ(MCP_MemoryStore("BaseDir", L"D:", 1, 0, 0), 1);
    EXPECT_FALSE(RawFileExists(L"BaseDir"));
    MCP_MemoryInitTree();
    EXPECT_EQ(MCP_MemoryRecall("BaseDir"), L"D:");
    // Untouched old files are listed by their names, as before.
    EXPECT_EQ(MCP_MemoryListKeys(1, ""), "BaseDir\r\nTimer::Job::7\r\nTimerResult70b");
    // An exact key deletes its old file too, so nothing comes back.
    EXPECT_EQ(MCP_MemoryDeletePattern("Timer::Result::70::b"), 1);
    EXPECT_EQ(MCP_MemoryRecall("Timer::Result::70::b"), L"");
}

TEST_F(StoreTest, TimeToLiveExpiresOnRecallAndOnKeyStatus) {
    for (int32_t ttl : {0, -5}) {
        ASSERT_EQ(MCP_MemoryStore("forever", L"v", 0, ttl, 0), 1);
        FakeNow() += 100000 * kSecond;
        MemoryMaintenance();
        EXPECT_EQ(MCP_MemoryRecall("forever"), L"v") << ttl;
    }
    ASSERT_EQ(MCP_MemoryStore("short", L"v", 0, 5, 0), 1);
    FakeNow() += 5 * kSecond;
    EXPECT_EQ(MCP_MemoryRecall("short"), L"v");  // still live at exactly the expiry
    FakeNow() += 1;
    EXPECT_EQ(MCP_MemoryRecall("short"), L"");
    EXPECT_EQ(MCP_MemoryKeyExists("short"), 0);  // the recall removed it

    ASSERT_EQ(MCP_MemoryStore("short2", L"v", 0, 5, 0), 1);
    FakeNow() += 6 * kSecond;
    EXPECT_EQ(MCP_MemoryKeyExists("short2"), 1);  // not examined for expiry
    int32_t perm = 9, exists = 9;
    EXPECT_EQ(MCP_MemoryKeyStatus("short2", perm, exists), 1);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(perm, 0);
    EXPECT_EQ(MCP_MemoryKeyExists("short2"), 0);
}

TEST_F(StoreTest, MaintenanceRemovesExpiredAndOrphanedEntriesOnly) {
    const uint32_t ended = EndedProcessId();
    ASSERT_NE(ended, 0u);
    ASSERT_EQ(MCP_MemoryStore("orphan", L"o", 0, 0, static_cast<int32_t>(ended)), 1);
    ASSERT_EQ(MCP_MemoryStore("mine", L"m", 0, 0, static_cast<int32_t>(GetCurrentProcessId())), 1);
    ASSERT_EQ(MCP_MemoryStore("pinned", L"p", 0, 0, -1), 1);
    ASSERT_EQ(MCP_MemoryStore("job*?", L"j", 0, 1, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("jobA", L"a", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("kept", L"k", 1, 0, 0), 1);

    EXPECT_EQ(MCP_MemoryRecall("orphan"), L"o");  // a recall does not test the owner
    auto [pinned, type] = Get("pinned");
    EXPECT_EQ(type, "PERMANENT");  // owner -1 reads like a cached permanent copy

    FakeNow() += 2 * kSecond;
    MemoryMaintenance();
    EXPECT_EQ(MCP_MemoryListKeys(0, ""), "jobA\r\nmine\r\npinned");  // "kept" is permanent
}

TEST_F(StoreTest, ExpiredShadowLeavesThePermanentValue) {
    ASSERT_EQ(MCP_MemoryStore("cfg", L"disk", 1, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("cfg", L"shadow", 0, 3, 0), 1);
    EXPECT_EQ(Get("cfg"), std::make_pair(std::string("shadow"), std::string("TEMPORARY")));
    FakeNow() += 4 * kSecond;
    MemoryMaintenance();
    // The file belongs to the permanent value; the expired shadow must not take it along.
    EXPECT_TRUE(FileExists("cfg"));
    EXPECT_EQ(Get("cfg"), std::make_pair(std::string("disk"), std::string("PERMANENT")));
}

TEST_F(StoreTest, ReadsFilesWrittenByOtherPrograms) {
    CreateDirectoryW(folder_.c_str(), nullptr);
    ASSERT_TRUE(testenv::WriteBytes(File("bom"), std::string("\xFF\xFE"
                                                             "a\0b\0",
                                                             6)));
    ASSERT_TRUE(testenv::WriteBytes(File("odd"), std::string("a\0b\0c", 5)));
    ASSERT_TRUE(testenv::WriteBytes(File("empty"), std::string()));
    EXPECT_EQ(MCP_MemoryRecall("bom"), L"ab");
    EXPECT_EQ(MCP_MemoryRecall("odd"), L"ab");
    int32_t found = 0, isTemp = 0;
    std::string type;
    EXPECT_EQ(Recall("empty", found, isTemp, type), "");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(type, "PERMANENT");
    EXPECT_EQ(MCP_MemoryRecall("empty"), L"");
    Recall("missing", found, isTemp, type);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(type, "");
}

// Values past 12,500,000 characters were once recalled as "" with found = 1.
TEST_F(StoreTest, ValueOfThirteenMillionCharactersRecallsWhole) {
    std::wstring big(13000000, L'x');
    big.back() = L'\u00e9';
    ASSERT_EQ(MCP_MemoryStore("temp", big, 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("perm", big, 1, 0, 0), 1);
    MCP_MemoryInitTree();  // drops "temp"; "perm" is now read from its file
    ASSERT_EQ(MCP_MemoryStore("temp", big, 0, 0, 0), 1);
    for (const char* key : {"temp", "perm"}) {
        SCOPED_TRACE(key);
        int32_t found = 0, isTemp = 0;
        std::string type;
        const std::string utf8 = Recall(key, found, isTemp, type);
        EXPECT_EQ(found, 1);
        ASSERT_EQ(utf8.size(), 13000001u);
        EXPECT_EQ(utf8.substr(utf8.size() - 3), "x\xC3\xA9");
        EXPECT_EQ(MCP_MemoryRecall(key), big);
    }
}

// Keys longer than 255 bytes were cut in the listing and skipped, uncounted, by a pattern delete.
TEST_F(StoreTest, LongKeysAreListedWholeAndDeletedByPattern) {
    const std::string longKey = "long_" + std::string(300, 'k');
    ASSERT_EQ(MCP_MemoryStore(longKey, L"v", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("long_short", L"v", 0, 0, 0), 1);
    EXPECT_EQ(MCP_MemoryListKeys(0, "long_*"), longKey + "\r\nlong_short");
    EXPECT_EQ(MCP_MemoryDeletePattern("long_k*"), 1);
    EXPECT_EQ(MCP_MemoryListKeys(0, ""), "long_short");
}

TEST_F(StoreTest, DeletePatternMatchesKeysCaseInsensitively) {
    ASSERT_EQ(MCP_MemoryStore("abc", L"1", 1, 0, 0), 1);  // file abc + cached key abc
    ASSERT_EQ(MCP_MemoryStore("ABC", L"2", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("abcd", L"3", 0, 0, 0), 1);
    EXPECT_EQ(MCP_MemoryDeletePattern("abc"), 3);
    EXPECT_FALSE(FileExists("abc"));
    EXPECT_EQ(MCP_MemoryListKeys(2, ""), "abcd");

    // "#" stands for one digit in the map; a file is deleted by its key written out.
    ASSERT_EQ(MCP_MemoryStore("x#", L"h", 1, 0, 0), 1);
    EXPECT_EQ(MCP_MemoryDeletePattern("x#"), 1);
    EXPECT_FALSE(FileExists("x#"));
    EXPECT_EQ(MCP_MemoryListKeys(0, ""), "abcd\r\nx#");

    EXPECT_EQ(MCP_MemoryDeletePattern("::"), 0);  // no such key, and no old file name
}

// The pattern of one timer's results once deleted the files of timer 70 as well: the colons fell out of the
// file names, so "TimerResult7*" matched "TimerResult70b".
TEST_F(StoreTest, DeletePatternTouchesOnlyTheKeysItMatches) {
    for (const char* key : {"Timer::Result::7::a", "Timer::Result::70::b", "timer::result::7::c"})
        ASSERT_EQ(MCP_MemoryStore(key, L"r", 1, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("Timer::Result::8::a", L"r", 1, 0, 0), 1);
    EXPECT_EQ(MCP_MemoryDeletePattern("Timer::Result::7::*"), 4);  // two files, two cached copies
    EXPECT_EQ(MCP_MemoryListKeys(1, ""), "Timer::Result::70::b\r\nTimer::Result::8::a");
    EXPECT_EQ(MCP_MemoryListKeys(2, "timer*"), "Timer::Result::70::b\r\nTimer::Result::8::a");
    MCP_MemoryInitTree();
    EXPECT_EQ(MCP_MemoryRecall("Timer::Result::70::b"), L"r");
}

// A file that cannot be deleted was once counted as deleted.
TEST_F(StoreTest, DeletePatternCountsOnlyWhatItDeleted) {
    ASSERT_EQ(MCP_MemoryStore("held", L"v", 1, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("free", L"v", 1, 0, 0), 1);
    HANDLE held = CreateFileW(File("held").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(MCP_MemoryDeletePattern("held"), 1);  // the cached copy only
    EXPECT_TRUE(FileExists("held"));
    EXPECT_EQ(MCP_MemoryDeletePattern("*"), 2);  // free's file and cached copy
    CloseHandle(held);
    EXPECT_EQ(MCP_MemoryListKeys(2, ""), "held");
}

TEST_F(StoreTest, ListKeysSortsBothStoragesAndFilters) {
    EXPECT_EQ(MCP_MemoryListKeys(0, ""), "");
    ASSERT_EQ(MCP_MemoryStore("CU_IMG_1", L"img", 1, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("cu_note", L"n", 0, 0, 0), 1);
    ASSERT_EQ(MCP_MemoryStore("other", L"o", 0, 0, 0), 1);
    // A permanent key is listed once, as a permanent key: its cached copy in the map is not a temporary key.
    EXPECT_EQ(MCP_MemoryListKeys(2, "cu_*"), "CU_IMG_1\r\ncu_note");
    EXPECT_EQ(MCP_MemoryListKeys(0, "cu_*"), "cu_note");
    EXPECT_EQ(MCP_MemoryListKeys(1, ""), "CU_IMG_1");
    EXPECT_EQ(MCP_MemoryListKeys(7, ""), "CU_IMG_1");  // other positive scopes list the folder
    EXPECT_EQ(MCP_MemoryListKeys(-1, ""), "");
}

TEST_F(StoreTest, WithoutAMapOnlyPermanentValuesWork) {
    ASSERT_EQ(MCP_MemoryStore("p", L"kept", 1, 0, 0), 1);
    MCP_MemoryFreeTree();
    EXPECT_EQ(MCP_MemoryStore("t", L"v", 0, 0, 0), 0);
    EXPECT_EQ(MCP_MemoryStore("p2", L"w", 1, 0, 0), 1);
    EXPECT_EQ(MCP_MemoryRecall("p"), L"kept");
    EXPECT_EQ(MCP_MemoryRecall("p2"), L"w");
    EXPECT_EQ(MCP_MemoryListKeys(2, ""), "p\r\np2");
    MemoryMaintenance();  // nothing to do, must not fail
}

TEST_F(StoreTest, ServesTheToolIoLayerAndTheResourceReader) {
    ASSERT_EQ(MCP_MemoryStore("res", L"text \u00e9", 0, 0, 0), 1);
    EXPECT_EQ(MCP_ReadMemoryResource("zol-memory:/temporary/res"), "text \xC3\xA9");
    int32_t found = 0, fromMemory = 0;
    std::string type;
    EXPECT_EQ(INT_IO_MemoryRecallEx("res", found, fromMemory, type), "text \xC3\xA9");
    EXPECT_EQ(type, "TEMPORARY");
    EXPECT_EQ(INT_IO_MemoryStore("viaIo", L"v", 1), 1);
    EXPECT_TRUE(FileExists("viaIo"));
    INT_IO_MemoryDeletePattern("via*");
    EXPECT_EQ(MCP_MemoryKeyExists("viaIo"), 0);
}

TEST_F(StoreTest, ConcurrentUseKeepsTheMapConsistent) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string key = "w" + std::to_string(t) + "_" + std::to_string(i % 7);
                const std::wstring value = std::to_wstring(i);
                if (MCP_MemoryStore(key, value, 0, (i % 3) - 1, 0) != 1)
                    ++wrong;
                if (MCP_MemoryRecall(key).empty() && MCP_MemoryKeyExists(key))
                    ++wrong;  // a live key recalled as empty: only this thread writes it
                if (i % 50 == 0)
                    MCP_MemoryDeletePattern("w" + std::to_string(t) + "_#");
            }
        });
    }
    for (int i = 0; i < 100; ++i) {
        MemoryMaintenance();
        MCP_MemoryListKeys(0, "w*");
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    int32_t listed = 0;
    const std::string list = MCP_MemoryListKeys(0, "");
    for (size_t p = 0; (p = list.find('w', p)) != std::string::npos; ++p)
        ++listed;
    EXPECT_EQ(listed, kThreads * 7);
}

TEST_F(StoreTest, BaseDirIsKeptAsAPermanentValue) {
    const std::wstring program = UTL_GetProgramFolder();
    EXPECT_EQ(UTL_GetBaseDir(), program);
    EXPECT_TRUE(FileExists("BaseDir"));
    EXPECT_EQ(MCP_MemoryRecall("BaseDir"), program);

    // A stored folder written with slashes and no trailing backslash is used in canonical form.
    std::wstring slashed = scratch_ + L"/work";
    for (wchar_t& c : slashed)
        if (c == L'\\')
            c = L'/';
    ASSERT_EQ(MCP_MemoryStore("BaseDir", slashed, 1, 0, 0), 1);
    EXPECT_EQ(UTL_GetBaseDir(), scratch_ + L"\\work\\");
    EXPECT_NE(GetFileAttributesW((scratch_ + L"\\work").c_str()), INVALID_FILE_ATTRIBUTES);

    // A folder that cannot be created is replaced by the program folder, which is stored.
    ASSERT_EQ(MCP_MemoryStore("BaseDir", L"\\\\?\\Q:\\missing<>\\", 1, 0, 0), 1);
    EXPECT_EQ(UTL_GetBaseDir(), program);
    EXPECT_EQ(MCP_MemoryRecall("BaseDir"), program);
}

}  // namespace
