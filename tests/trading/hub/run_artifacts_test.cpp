// Run artifacts: where they go and under which name, what the document keeps and lifts, and that a write that does
// not happen is reported and made up for later.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "support/test_env.h"
#include "trading/console/kt_fixture.h"
#include "trading/hub/analysis_fixture.h"
#include "trading/hub/artifacts/run_artifacts.h"
#include "trading/intelligence/tiq_common.h"

namespace {

int32_t FailSwap(const wchar_t*, const wchar_t*) {
    return 0;
}

// Half of the data reaches the disk, then the write fails: a crash or a full disk in the middle of the file.
int32_t FailHalfway(void* file, const void* data, uint32_t size) {
    DWORD written = 0;
    WriteFile(static_cast<HANDLE>(file), data, size / 2, &written, nullptr);
    return 0;
}

std::vector<std::wstring> FilesIn(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &found);
    for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileW(h, &found)) {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(found.cFileName);
        }
    }
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The local clock stands at 03-14-2026 10:11:12.345, which is 36672345 ms after midnight.
class RunArtifact : public ::testing::Test {
  protected:
    void SetUp() override {
        aifix::SetLocal(10, 11, 12, 345);
        EXCH_SetClockSource(&aifix::FixedClock);
        dir_ = testenv::MakeScratchDir(L"run_artifact");
    }
    void TearDown() override {
        UTL_SetAtomicFileCalls({});
        EXCH_SetClockSource(nullptr);
        testenv::RemoveTree(dir_);
    }
    std::string Path(const std::wstring& name) const { return plain::Utf8(dir_ + L"\\" + name); }
    std::wstring dir_;
};

TEST_F(RunArtifact, NameHoldsTheModeWordAndTheClockInsideTheArtifactFolder) {
    ktfix::ScratchProgramFolder program(L"artifact_names");
    struct Case {
        const char* mode;
        const char* word;
    };
    const Case cases[] = {
        {"", "paper"},
        {"   ", "paper"},
        {" LIVE ", "live"},
        {"..\\..\\Windows", "______windows"},  // a mode from a model answer must not climb out of the folder
        {"BTC/USD:$DATA", "btc_usd__data"},    // no sub-folder, drive or stream
        {"paper-mode_2", "paper-mode_2"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwx"},
    };
    const std::wstring folder = program.path() + L"PaperTrading\\Kraken\\Artifacts\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(KT_MicroArtifactModeWord(c.mode), c.word);
        const std::wstring path = plain::Wide(KT_MicroRunArtifactPath(c.mode));
        const std::wstring name = std::wstring(plain::Wide(c.word)) + L"_run_03-14-2026_101112_672345";
        EXPECT_TRUE(path == folder + name + L".json" || path.rfind(folder + name + L"_", 0) == 0) << plain::Utf8(path);
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
}

// Two decisions of one millisecond, or a file already there, never share a name: the later would replace the other.
TEST_F(RunArtifact, ANameThatIsTakenIsNotHandedOutAgain) {
    ktfix::ScratchProgramFolder program(L"artifact_unique");
    const std::string folder = plain::Utf8(program.path()) + "PaperTrading\\Kraken\\Artifacts\\";
    const std::string first = KT_MicroRunArtifactPath("paper");
    EXPECT_EQ(first, folder + "paper_run_03-14-2026_101112_672345.json");
    EXPECT_EQ(KT_MicroRunArtifactPath("paper"), folder + "paper_run_03-14-2026_101112_672345_2.json");
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(folder + "live_run_03-14-2026_101112_672345.json"), "earlier"));
    EXPECT_EQ(KT_MicroRunArtifactPath("live"), folder + "live_run_03-14-2026_101112_672345_2.json");
}

TEST_F(RunArtifact, AProgramFolderWithUnicodeLettersGetsItsArtifacts) {
    ktfix::ScratchProgramFolder program(L"artefakt_\u03a9\u03bc\u03ad\u03b3\u03b1_\u6587\u4ef6");
    const std::string path = KT_MicroRunArtifactPath("paper");
    const DWORD attributes = GetFileAttributesW((program.path() + L"PaperTrading\\Kraken\\Artifacts").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    ASSERT_EQ(KT_MicroWriteRunArtifact(path, R"({"pair":"BTC/EUR"})", R"({"request_id":"R9"})"), 1);
    EXPECT_NE(testenv::ReadBytes(plain::Wide(path)).find("\"request_id\":\"R9\""), std::string::npos);
    EXPECT_EQ(plain::Wide(path).rfind(program.path() + L"PaperTrading\\Kraken\\Artifacts\\", 0), 0u);
}

TEST_F(RunArtifact, DocumentKeepsBothTextsAndLiftsTheResultsMembersOverTheContracts) {
    const std::string contract =
        R"({"request_id":"R1","task_id":"T1","scanner_top_rank":5,"scanner_top_trend":"up","near_miss_candidates":[1]})";
    const std::string result = R"({"scanner_top_rank":"3","scanner_top_pair":"   ","scanner_selected_rank":"abc",)"
                               R"("near_miss_candidates":[{"pair":"A/USD"}],"scanner_top_signal_type":7,)"
                               R"("trade_result":{"request_id":"R2","scanner_top_score":"0.75 pts",)"
                               R"("scanner_top_pair":"ETH/USD","near_miss_candidates":[{"pair":"B/USD"}]}})";
    const std::string path = Path(L"paper_run.json");
    ASSERT_EQ(KT_MicroWriteRunArtifact(path, contract, result), 1);
    const std::string text = testenv::ReadBytes(plain::Wide(path));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    EXPECT_EQ(FilesIn(dir_), std::vector<std::wstring>{L"paper_run.json"});  // no temporary file left behind

    JsonDoc doc = TIQ_ParseDoc(text);
    ASSERT_TRUE(doc);
    const int32_t d = doc.get();
    EXPECT_EQ(TIQ_Str(d, "contract_json"), contract);
    EXPECT_EQ(TIQ_Str(d, "result_json"), result);
    EXPECT_EQ(TIQ_Str(d, "request_id"), "R2");  // the result's, found under trade_result
    EXPECT_EQ(TIQ_Str(d, "task_id"), "T1");     // only the contract has it
    EXPECT_EQ(TIQ_Str(d, "scanner_top_trend"), "up");
    EXPECT_EQ(TIQ_Str(d, "scanner_top_pair"), "ETH/USD");  // blanks at the top level count as nothing
    EXPECT_EQ(TIQ_Type(d, "scanner_top_signal_type"), 0);  // a number is no string member
    EXPECT_EQ(TIQ_Type(d, "scanner_top_rank"), 4);
    EXPECT_DOUBLE_EQ(TIQ_Num(d, "scanner_top_rank"), 3);  // a numeric string becomes a number
    EXPECT_DOUBLE_EQ(TIQ_Num(d, "scanner_top_score"), 0.75);
    EXPECT_EQ(TIQ_Type(d, "scanner_selected_rank"), 4);
    EXPECT_DOUBLE_EQ(TIQ_Num(d, "scanner_selected_rank"), 0);  // a text that begins with no number
    EXPECT_EQ(TIQ_Type(d, "scanner_selected_score"), 0);
    EXPECT_EQ(TIQ_Type(d, "scanner_score_gap_from_top"), 0);
    EXPECT_EQ(TIQ_Str(d, "near_miss_candidates[0].pair"), "A/USD");  // the result's top-level array
    EXPECT_EQ(TIQ_Str(d, "written_at"), "03-14-2026 10:11:12");
}

TEST_F(RunArtifact, TextsThatAreNotJsonAreKeptWhole) {
    struct Case {
        const char* name;
        std::string contract;
        std::string result;
        const char* requestId;
    };
    const Case cases[] = {
        {"contract not JSON", "{\"request_id\":\"R1\"", R"({"trade_result":{"request_id":"R3"}})", "R3"},
        {"result not JSON", R"({"request_id":"R1"})", "decision: buy", "R1"},
        {"neither", "", "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(L"live_run.json");
        ASSERT_EQ(KT_MicroWriteRunArtifact(path, c.contract, c.result), 1);
        JsonDoc doc = TIQ_ParseDoc(testenv::ReadBytes(plain::Wide(path)));
        ASSERT_TRUE(doc);
        EXPECT_EQ(TIQ_Str(doc.get(), "contract_json"), c.contract);
        EXPECT_EQ(TIQ_Str(doc.get(), "result_json"), c.result);
        EXPECT_EQ(TIQ_Str(doc.get(), "request_id"), c.requestId);
        EXPECT_EQ(TIQ_Str(doc.get(), "written_at"), "03-14-2026 10:11:12");
    }
}

// A failed write says so, keeps the earlier file whole, and the artifact is written by the next write that works.
TEST_F(RunArtifact, AFailedWriteIsReportedAndTheArtifactIsWrittenLater) {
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
    for (const Case& c : {Case{"swap fails", swapFails}, Case{"write stops halfway", writeFails}}) {
        SCOPED_TRACE(c.name);
        UTL_SetAtomicFileCalls(c.calls);
        EXPECT_EQ(KT_MicroWriteRunArtifact(path, "{}", R"({"request_id":"R3"})"), 0);
        EXPECT_EQ(testenv::ReadBytes(plain::Wide(path)), "earlier artifact");
        EXPECT_EQ(FilesIn(dir_), std::vector<std::wstring>{L"live_run.json"});
    }
    UTL_SetAtomicFileCalls({});
    ASSERT_EQ(KT_MicroWriteRunArtifact(Path(L"paper_run.json"), "{}", R"({"request_id":"R4"})"), 1);
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::wstring>{L"live_run.json", L"paper_run.json"}));
    EXPECT_NE(testenv::ReadBytes(plain::Wide(path)).find("\"request_id\":\"R3\""), std::string::npos);
}

TEST_F(RunArtifact, PathsThatCanHoldNoFile) {
    EXPECT_EQ(KT_MicroWriteRunArtifact("   ", "{}", "{}"), 0);
    EXPECT_EQ(KT_MicroWriteRunArtifact(plain::Utf8(dir_), "{}", "{}"), 0);  // names a folder
    EXPECT_TRUE(FilesIn(dir_).empty());
    // A folder removed after the path was made is made again.
    const std::string path = Path(L"gone\\paper_run.json");
    ASSERT_EQ(KT_MicroWriteRunArtifact(path, "{}", "{}"), 1);
    EXPECT_FALSE(testenv::ReadBytes(plain::Wide(path)).empty());
}

}  // namespace
