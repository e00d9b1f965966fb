// A configuration save interrupted at any step (the write of the temporary file fails at once or half-way,
// the swap into place fails) must leave the previous file whole, and leave no temporary file behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "json/json.h"
#include "support/test_env.h"
#include "tests/config/config_test_util.h"

namespace {

int32_t FailAtOnce(void*, const void*, uint32_t) {
    return 0;
}

// Writes the first half and stops, as a crash or a full disk would.
int32_t FailHalfWay(void* file, const void* data, uint32_t size) {
    DWORD written = 0;
    WriteFile(static_cast<HANDLE>(file), data, size / 2, &written, nullptr);
    return 0;
}

int32_t FailSwap(const wchar_t*, const wchar_t*) {
    return 0;
}

std::vector<std::wstring> Leftovers(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*.mcp-tmp-*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

class SaveInterruption : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"savecrash");
        path_ = dir_ + L"\\mcp_config.json";
        oldDoc_ = W_JSON_ParseString(L"{\"port\":5555,\"note\":\"old\"}");
        newDoc_ = W_JSON_ParseString(L"{\"port\":7000,\"note\":\"" + std::wstring(5000, L'n') + L"\"}");
    }
    void TearDown() override {
        UTL_SetAtomicFileCalls({});
        W_JSON_FreeHandle(oldDoc_);
        W_JSON_FreeHandle(newDoc_);
        testenv::RemoveTree(dir_);
    }
    std::wstring Note() {
        const int32_t doc = MCP_ConfigIO_LoadFromFile(path_, L"");
        const std::wstring note = doc > 0 ? W_JSON_GetStringByPath(doc, L"note") : L"<unreadable>";
        if (doc > 0)
            W_JSON_FreeHandle(doc);
        return note;
    }
    std::wstring dir_;
    std::wstring path_;
    int32_t oldDoc_ = 0;
    int32_t newDoc_ = 0;
};

TEST_F(SaveInterruption, EveryFailedStepLeavesTheOldFileWhole) {
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(oldDoc_, path_, L""), 0);
    const std::string before = testenv::ReadBytes(path_);
    struct Step {
        const char* name;
        AtomicFileCalls calls;
    };
    std::vector<Step> steps(3);
    steps[0] = {"write fails at once", {}};
    steps[0].calls.write = &FailAtOnce;
    steps[1] = {"write stops half-way", {}};
    steps[1].calls.write = &FailHalfWay;
    steps[2] = {"swap into place fails", {}};
    steps[2].calls.replace = &FailSwap;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        UTL_SetAtomicFileCalls(step.calls);
        EXPECT_NE(MCP_ConfigIO_SaveToFile(newDoc_, path_, L""), 0) << "a failed save is reported";
        UTL_SetAtomicFileCalls({});
        EXPECT_EQ(testenv::ReadBytes(path_), before);
        EXPECT_EQ(Note(), L"old");
        EXPECT_TRUE(Leftovers(dir_).empty());
    }
    // the same save with working calls replaces the file whole
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(newDoc_, path_, L""), 0);
    EXPECT_EQ(Note(), std::wstring(5000, L'n'));
    EXPECT_TRUE(Leftovers(dir_).empty());
}

// Without an old file an interrupted first save leaves no file at all, never a torn one.
TEST_F(SaveInterruption, InterruptedFirstSaveLeavesNoPartialFile) {
    AtomicFileCalls calls;
    calls.move = &FailSwap;
    UTL_SetAtomicFileCalls(calls);
    EXPECT_NE(MCP_ConfigIO_SaveToFile(newDoc_, path_, L""), 0);
    calls = AtomicFileCalls();
    calls.write = &FailHalfWay;
    UTL_SetAtomicFileCalls(calls);
    EXPECT_NE(MCP_ConfigIO_SaveToFile(newDoc_, path_, L""), 0);
    UTL_SetAtomicFileCalls({});
    EXPECT_EQ(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(Leftovers(dir_).empty());
}

// A process killed during a save leaves at most its temporary file; the configuration itself still loads.
TEST_F(SaveInterruption, StrayTemporaryFileOfAKilledSaveIsHarmless) {
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(oldDoc_, path_, L""), 0);
    ASSERT_TRUE(testenv::WriteBytes(path_ + L".mcp-tmp-0123456789ABCDEF0123456789ABCDEF.tmp", "\xFF\xFE{\0\"\0"));
    EXPECT_EQ(Note(), L"old");
    ASSERT_EQ(MCP_ConfigIO_SaveToFile(newDoc_, path_, L""), 0);
    EXPECT_EQ(Note(), std::wstring(5000, L'n'));
}

}  // namespace
