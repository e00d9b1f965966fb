// Reading the newest micro baseline report from the program folder's TestLogs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/config_file.h"
#include "core/plain_text.h"
#include "support/test_env.h"
#include "trading/console/kt_baseline.h"

namespace {

// Exercises INT_KT_ReadMicroBaseline against real files in a scratch program folder. The fixture
// points the program-folder source at a plain function, which carries no state of its own, so the
// folder path sits in a static that both the fixture and that function reach. Tests put reports
// under TestLogs through Write, call the reader, and compare the record it fills with the return
// value, which can be false even when figures were read.
std::wstring& Folder() {
    static std::wstring folder;
    return folder;
}
std::wstring ScratchProgramFolder() {
    return Folder();
}

class KtBaseline : public ::testing::Test {
  protected:
    void SetUp() override {
        Folder() = testenv::MakeScratchDir(L"ktbase") + L"\\";
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
    }
    void TearDown() override {
        // The source is reset before the tree is deleted, so nothing resolves the program folder
        // to a removed path.
        UTL_SetProgramFolderSource(nullptr);
        // RemoveTree gets the path without the backslash that SetUp appended.
        testenv::RemoveTree(Folder().substr(0, Folder().size() - 1));
    }
    std::string Write(const std::string& name, const std::string& body) {
        // The result is ignored because a second Write in the same test finds TestLogs already
        // there. Only this helper creates the folder, which NoFolderGivesNothing depends on.
        CreateDirectoryW((Folder() + L"TestLogs").c_str(), nullptr);
        const std::string path = plain::Utf8(Folder()) + "TestLogs\\" + name;
        FILE* file = _wfopen(plain::Wide(path).c_str(), L"wb");
        // A non-fatal check, since ASSERT macros need a function returning void; the null test
        // below then guards the write.
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr) {
            fwrite(body.data(), 1, body.size(), file);
            fclose(file);
        }
        return path;
    }
};

TEST_F(KtBaseline, NoFolderGivesNothing) {
    KT_MicroBaseline b;
    // Stale values go in first, so blanks afterwards prove that the reader resets the record even
    // when it finds nothing.
    b.status = "stale";
    b.turnover = 3;
    EXPECT_FALSE(INT_KT_ReadMicroBaseline(b));
    EXPECT_EQ(b.status, "");
    EXPECT_EQ(b.turnover, 0);
    EXPECT_EQ(b.path, "");
}

TEST_F(KtBaseline, NewestReportIsReadWithStringNumbers) {
    Write("KrakenMicroBaseline_20250101.json", R"({"evaluation":{"status":"old"}})");
    const std::string newest = Write("KrakenMicroBaseline_20250315.json", R"({
        "evaluation":{"status":" ready ","winning_mm_preset":"Fixed Notional","strategy_vs_random_delta":4.25},
        "strategy":{"metrics":{"realized_pnl":"12.5","expectancy_usd":0.75,"turnover":3,"median_hold_hours":"x"}},
        "random_baseline":{"summary":{"avg_realized_pnl":-1.5}},
        "buy_and_hold_reference":{"metrics":{"realized_pnl":8}}})");
    // The highest date of the three, yet it must lose because its name lacks the
    // KrakenMicroBaseline prefix.
    Write("Other_20991231.json", R"({"evaluation":{"status":"wrong file"}})");

    KT_MicroBaseline b;
    ASSERT_TRUE(INT_KT_ReadMicroBaseline(b));
    EXPECT_EQ(b.path, newest);
    EXPECT_EQ(b.status, "ready");
    EXPECT_EQ(b.winning_preset, "Fixed Notional");
    EXPECT_DOUBLE_EQ(b.realized_pnl, 12.5);
    EXPECT_DOUBLE_EQ(b.expectancy, 0.75);
    EXPECT_DOUBLE_EQ(b.turnover, 3);
    // The text "x" is no number and reads as 0, while the text "12.5" above is converted.
    EXPECT_DOUBLE_EQ(b.median_hold_hours, 0);
    EXPECT_DOUBLE_EQ(b.random_avg_pnl, -1.5);
    EXPECT_DOUBLE_EQ(b.buy_hold_pnl, 8);
    EXPECT_DOUBLE_EQ(b.strategy_vs_random, 4.25);
}

TEST_F(KtBaseline, MetricsWithoutVerdictAndBrokenFilesReadAsNotReady) {
    const std::string path =
        Write("KrakenMicroBaseline_1.json", R"({"strategy":{"metrics":{"realized_pnl":7,"turnover":2}}})");
    KT_MicroBaseline b;
    // Without an evaluation status the result is false, but the metrics and path are still filled
    // in.
    EXPECT_FALSE(INT_KT_ReadMicroBaseline(b));
    EXPECT_DOUBLE_EQ(b.realized_pnl, 7);
    EXPECT_EQ(b.path, path);

    const std::string broken = Write("KrakenMicroBaseline_2.json", "{not json");
    EXPECT_FALSE(INT_KT_ReadMicroBaseline(b));
    // The broken newer report is the one named; the reader does not fall back to the readable
    // first one, and the 7 read earlier is cleared to 0.
    EXPECT_EQ(b.path, broken);
    EXPECT_DOUBLE_EQ(b.realized_pnl, 0);
}

}  // namespace
