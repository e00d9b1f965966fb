// Writing a run artifact: the file is swapped in whole and a write that does not happen is reported.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "core/plain_text.h"
#include "support/test_env.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

// Runs KT_MicroWriteRunArtifact against a real scratch folder: one document that is written, two
// writes made to fail, and paths that cannot be written. FailSwap and FailHalfway stand in for the
// replace and write steps through UTL_SetAtomicFileCalls; that setting outlives a test, so the
// fixture clears it afterwards. The tests judge by the return value and by what is left in the
// folder.
int32_t FailSwap(const wchar_t*, const wchar_t*) {
    return 0;
}

// Half of the data reaches the disk, then the write fails: a crash or a full disk in the middle of the file.
int32_t FailHalfway(void* file, const void* data, uint32_t size) {
    DWORD written = 0;
    // The bytes go to the real handle, so a partial file exists on disk by the time 0 is returned.
    WriteFile(static_cast<HANDLE>(file), data, size / 2, &written, nullptr);
    return 0;
}

class KtRunArtifact : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testenv::MakeScratchDir(L"kt_artifact"); }
    void TearDown() override {
        // Without this reset a fake installed by one test would also serve the next one.
        UTL_SetAtomicFileCalls({});
        testenv::RemoveTree(dir_);
    }
    std::string Path(const std::wstring& name) const { return plain::Utf8(dir_ + L"\\" + name); }
    std::vector<std::wstring> Files() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
        // An invalid handle makes the first condition false, so a folder that cannot be listed
        // gives an empty vector.
        for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileW(h, &found)) {
            // The pattern also returns "." and "..", which are directories and would spoil the
            // exact comparisons.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                names.push_back(found.cFileName);
            }
        }
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
        }
        return names;
    }
    std::wstring dir_;
};

TEST_F(KtRunArtifact, WritesTheDocumentAndReportsIt) {
    const std::string path = Path(L"paper_run.json");
    ASSERT_EQ(KT_MicroWriteRunArtifact(path, R"({"pair":"BTC/USD"})", R"({"request_id":"R2"})"), 1);
    const std::string text = testenv::ReadBytes(plain::Wide(path));
    EXPECT_NE(text.find("\"request_id\":\"R2\""), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"paper_run.json"});  // no temporary file left behind
}

TEST_F(KtRunArtifact, AFailedWriteIsReportedAndKeepsTheEarlierFile) {
    const std::string path = Path(L"live_run.json");
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(path), "earlier artifact"));
    struct Case {
        const char* name;
        AtomicFileCalls calls;
    };
    AtomicFileCalls swapFails;
    swapFails.replace = &FailSwap;
    AtomicFileCalls writeFails;
    writeFails.write = &FailHalfway;
    // Each case replaces one call only, so the failure can be tied to that step.
    for (const Case& c : {Case{"swap fails", swapFails}, Case{"write stops halfway", writeFails}}) {
        SCOPED_TRACE(c.name);
        UTL_SetAtomicFileCalls(c.calls);
        EXPECT_EQ(KT_MicroWriteRunArtifact(path, "{}", R"({"request_id":"R3"})"), 0);
        EXPECT_EQ(testenv::ReadBytes(plain::Wide(path)), "earlier artifact");
        // A half-written temporary file would show up here as a second name.
        EXPECT_EQ(Files(), std::vector<std::wstring>{L"live_run.json"});
    }
}

TEST_F(KtRunArtifact, NothingWrittenWhereThereIsNoFileToWrite) {
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"blank path", "   "},
        {"missing folder", Path(L"absent\\paper_run.json")},
        {"path names a folder", plain::Utf8(dir_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KT_MicroWriteRunArtifact(c.path, "{}", "{}"), 0);
    }
    // The list covers the scratch folder itself, where a wrongly created file or a leftover
    // temporary would appear.
    EXPECT_TRUE(Files().empty());
}

}  // namespace
