// The server log: level filter, the 1024-line ring with its dropped count, and the batched flush.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"

namespace {

// Guards g_flushed while a sink appends to it. The tests read and clear g_flushed without the
// lock, so no other thread may be flushing at that moment.
std::mutex g_sinkLock;
std::vector<std::wstring> g_flushed;  // one element per sink call

void CaptureSink(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_flushed.push_back(text);
}

// Lines of one flushed text (each ended by CR LF).
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    // start is the position just after the last CR LF found. For "a\r\nb\r\n" the loop finds the
    // ends at 1 and 4, stores "a" and "b", and leaves start at 6, the text's size. A tail without
    // CR LF leaves start short of the size, so the check below fails and the tail is not returned.
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    EXPECT_EQ(start, text.size()) << "flushed text must end with CR LF";
    return lines;
}

// Starts the log and installs CaptureSink before each test, then removes the sink and starts the
// log again afterwards, because tests change the level, swap the sink or finalize the log.
class ServerLog : public ::testing::Test {
  protected:
    void SetUp() override {
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureSink);
        g_flushed.clear();
    }
    void TearDown() override {
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Init();
    }
    // Flushes once and returns the lines shown (empty when the sink was not called).
    std::vector<std::wstring> FlushOnce() {
        g_flushed.clear();
        MCP_Log_FlushToWindow();
        if (g_flushed.empty())
            return {};
        // One flush hands over its whole batch in a single sink call, so element 0 holds all the
        // lines.
        EXPECT_EQ(g_flushed.size(), 1u);
        return SplitLines(g_flushed[0]);
    }
};

TEST_F(ServerLog, FiltersByLevelAndCode) {
    struct Case {
        int32_t level;
        int32_t code;
        bool shown;
    };
    // Level 0 shows nothing and level 1 shows code 1 but not 2 or 4. Level 2 lets 2 and 4 through,
    // while 3, 0, 5 and -1 stay hidden.
    const Case cases[] = {
        {0, 1, false}, {1, 1, true},  {1, 2, false}, {1, 4, false}, {2, 2, true},
        {2, 4, true},  {2, 3, false}, {2, 0, false}, {2, 5, false}, {2, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " code " << c.code);
        // Stored directly because MCP_SetLogLevel(2) would log a confirmation line of its own.
        MCP_LogLevel.store(c.level);
        // Empties the ring first, so that the count below comes from this round's single message.
        FlushOnce();
        MCP_Log(c.code, std::string("Probe: text"));
        const std::vector<std::wstring> lines = FlushOnce();
        ASSERT_EQ(lines.size(), c.shown ? 1u : 0u);
    }
}

TEST_F(ServerLog, LineHasTimeStampAndEightCharacterLabel) {
    MCP_Log(kLogError, std::string("A: e"));
    MCP_Log(kLogInfo, std::string("B: i"));
    MCP_Log(kLogWarn, std::wstring(L"C: w \u00e9"));
    const std::vector<std::wstring> lines = FlushOnce();
    ASSERT_EQ(lines.size(), 3u);
    // Labels are padded to eight characters, "[ERROR] " against "[INFO]  ", so the message text
    // starts at index 15 + 8 = 23. The third message goes in as a wide string and must keep its
    // accented letter.
    const wchar_t* labels[] = {L"[ERROR] A: e", L"[INFO]  B: i", L"[WARN]  C: w \u00e9"};
    for (size_t i = 0; i < 3; ++i) {
        const std::wstring& l = lines[i];
        // The fixed indexes below need the full 15-character prefix; substr would throw on a line
        // shorter than its start.
        ASSERT_GE(l.size(), 15u);
        // "[HH:MM:SS.mmm] "
        EXPECT_EQ(l[0], L'[');
        EXPECT_EQ(l[3], L':');
        EXPECT_EQ(l[6], L':');
        EXPECT_EQ(l[9], L'.');
        EXPECT_EQ(l.substr(13, 2), L"] ");
        for (size_t d : {1u, 2u, 4u, 5u, 7u, 8u, 10u, 11u, 12u})
            EXPECT_TRUE(iswdigit(l[d])) << l;
        EXPECT_EQ(l.substr(15), labels[i]);
    }
}

TEST_F(ServerLog, SetLogLevelClampsAndConfirmsOnlyAtLevelTwo) {
    // 7 is clamped to 2, and the confirmation reports the level in force, not the one asked for.
    MCP_SetLogLevel(7);
    EXPECT_EQ(MCP_GetLogLevel(), 2);
    std::vector<std::wstring> lines = FlushOnce();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(15), L"[INFO]  Log level set to  2");
    MCP_SetLogLevel(-1);
    EXPECT_EQ(MCP_GetLogLevel(), 0);
    MCP_SetLogLevel(1);
    EXPECT_EQ(MCP_GetLogLevel(), 1);
    // Neither the clamped change to 0 nor the change to 1 may have queued a confirmation line.
    EXPECT_TRUE(FlushOnce().empty());
    MCP_Log(kLogDebug, std::string("never"));
    EXPECT_TRUE(FlushOnce().empty());
}

TEST_F(ServerLog, LongMessageIsCutTo4096CharactersIncludingPrefix) {
    MCP_Log(kLogInfo, std::string(5000, 'x'));
    const std::vector<std::wstring> lines = FlushOnce();
    ASSERT_EQ(lines.size(), 1u);
    // The prefix takes 23 characters, so 4073 of the 5000 remain. CR LF is not part of the 4096,
    // since SplitLines has already removed it.
    EXPECT_EQ(lines[0].size(), 4096u);
}

TEST_F(ServerLog, FullRingDropsOldestAndFlushesInBatchesOf200) {
    for (int i = 1; i <= 1030; ++i)
        MCP_Log(kLogInfo, "L: " + std::to_string(i));
    std::vector<std::wstring> lines = FlushOnce();
    // 1030 messages into 1024 slots push out numbers 1 to 6. The warning comes on top of the
    // 200-line batch, giving 201 lines, and carries no time stamp.
    ASSERT_EQ(lines.size(), 201u);
    EXPECT_EQ(lines[0], L"[WARN] 6 log entries dropped");
    EXPECT_EQ(lines[1].substr(15), L"[INFO]  L: 7");
    EXPECT_EQ(lines[200].substr(15), L"[INFO]  L: 206");
    const size_t expected[] = {200, 200, 200, 200, 24};  // a flush never moves more than 200 lines
    // The first flush ended at 206, leaving 824 lines: four batches of 200 and one of 24. The
    // exact sizes also show that the drop warning is not repeated. next runs 207, 407, 607, 807,
    // 1007 and ends at 1031, one past the last message.
    int next = 207;
    for (size_t n : expected) {
        lines = FlushOnce();
        ASSERT_EQ(lines.size(), n);
        EXPECT_EQ(lines.front().substr(15), L"[INFO]  L: " + std::to_wstring(next));
        next += static_cast<int>(n);
    }
    EXPECT_EQ(next, 1031);
    EXPECT_TRUE(FlushOnce().empty());
    EXPECT_TRUE(g_flushed.empty()) << "an empty ring must not call the window";
}

TEST_F(ServerLog, NoSinkKeepsLinesForLaterFlush) {
    MCP_Log_SetWindowSink(nullptr);
    MCP_Log(kLogInfo, std::string("kept"));
    // Without a sink the flush must leave the ring as it is, so the line is still there for the
    // flush that follows.
    MCP_Log_FlushToWindow();
    MCP_Log_SetWindowSink(&CaptureSink);
    const std::vector<std::wstring> lines = FlushOnce();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(15), L"[INFO]  kept");
}

TEST_F(ServerLog, ConcurrentWritersNeitherInterleaveNorLoseLines) {
    // Two writers make 800 lines, which fit the 1024-line ring, so nothing is dropped and no
    // warning line appears among them.
    constexpr int kPerThread = 400;
    auto writer = [](char tag) {
        for (int i = 0; i < kPerThread; ++i)
            MCP_Log(kLogInfo, std::string(60, tag));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    std::vector<std::wstring> all;
    // Five flushes can move 1000 lines, enough for the 800 expected.
    for (int round = 0; round < 5; ++round) {
        for (const std::wstring& l : FlushOnce())
            all.push_back(l);
    }
    ASSERT_EQ(all.size(), static_cast<size_t>(2 * kPerThread));
    for (const std::wstring& l : all) {
        // Skips the 15-character time stamp and the 8-character label. A body that mixes both
        // letters would mean two writers shared a line.
        const std::wstring body = l.substr(23);
        EXPECT_TRUE(body == std::wstring(60, L'a') || body == std::wstring(60, L'b')) << l;
    }
}

TEST_F(ServerLog, FinalizeSilencesTheLog) {
    // A message logged between Finalize and the next Init must be harmless and must not turn up
    // once the log runs again.
    MCP_Log_Finalize();
    MCP_Log(kLogError, std::string("after"));
    MCP_Log_Init();
    EXPECT_TRUE(FlushOnce().empty());
}

constexpr int kWriters = 8;

// Writer `t` logs "W<t> <seq>" for seq 0..count-1; the longest single MCP_Log call goes to `slowestUs`.
void WriteTagged(int t, int count, std::atomic<int64_t>* slowestUs) {
    for (int seq = 0; seq < count; ++seq) {
        const auto start = std::chrono::steady_clock::now();
        MCP_Log(kLogInfo, "W" + std::to_string(t) + " " + std::to_string(seq));
        const int64_t us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        if (slowestUs != nullptr) {
            int64_t seen = slowestUs->load();
            // Keeps the maximum across threads. A failed exchange reloads seen: with us = 90 and
            // seen = 50, if another thread stores 120 first, seen becomes 120 and the loop ends
            // without lowering it.
            while (us > seen && !slowestUs->compare_exchange_weak(seen, us)) {
            }
        }
    }
}

// What flushed texts held: lines per writer in the order shown, and the dropped counts announced.
struct Shown {
    // Keyed by writer number; a writer with no line shown has no entry.
    std::map<int, std::vector<int>> seqs;
    int64_t dropped = 0;
    int64_t lines = 0;
};

// A failed ASSERT leaves only this function, so the caller goes on with its next text.
void Collect(const std::wstring& text, Shown& shown) {
    for (const std::wstring& line : SplitLines(text)) {
        const std::wstring warn = L"[WARN] ";
        // The drop warning has no time stamp, so "[WARN] " at index 0 tells it apart from a logged
        // warning. In "[WARN] 6 log entries dropped" the number is the text from index 7 up to 8.
        if (line.rfind(warn, 0) == 0) {
            const size_t end = line.find(L" log entries dropped");
            ASSERT_NE(end, std::wstring::npos) << line;
            shown.dropped += std::stoll(line.substr(warn.size(), end - warn.size()));
            continue;
        }
        // Nine characters cover the padded label and the "W", so the body starts at 24. "3 17"
        // then records sequence number 17 for writer 3.
        ASSERT_EQ(line.substr(15, 9), L"[INFO]  W") << line;
        const std::wstring body = line.substr(24);
        const size_t blank = body.find(L' ');
        ASSERT_NE(blank, std::wstring::npos) << line;
        shown.seqs[std::stoi(body.substr(0, blank))].push_back(std::stoi(body.substr(blank + 1)));
        ++shown.lines;
    }
}

TEST_F(ServerLog, EightWritersFillTheRingWithTheNewestLinesAndAnExactDropCount) {
    constexpr int kPerWriter = 5000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t)
        writers.emplace_back(WriteTagged, t, kPerWriter, nullptr);
    for (std::thread& w : writers)
        w.join();
    Shown shown;
    // Eight flushes can move 1600 lines, more than a full ring holds, so the ring is empty
    // afterwards.
    for (int round = 0; round < 8; ++round) {
        g_flushed.clear();
        MCP_Log_FlushToWindow();
        for (const std::wstring& text : g_flushed)
            Collect(text, shown);
    }
    EXPECT_EQ(shown.lines, kLogRingSlots);
    // 40000 lines were written and 1024 kept, so exactly 38976 must be reported as dropped.
    EXPECT_EQ(shown.dropped, kWriters * kPerWriter - kLogRingSlots);
    // The ring keeps the newest lines: what is left of each writer is the end of its sequence, in order.
    for (const auto& entry : shown.seqs) {
        const std::vector<int>& seqs = entry.second;
        SCOPED_TRACE(entry.first);
        ASSERT_FALSE(seqs.empty());
        EXPECT_EQ(seqs.back(), kPerWriter - 1);
        for (size_t i = 1; i < seqs.size(); ++i)
            ASSERT_EQ(seqs[i], seqs[i - 1] + 1);
    }
}

// A log pane that takes its time: each hand-over blocks the flushing thread far longer than a busy machine
// deschedules a thread, so a writer that waited for it stands out from scheduling noise.
void SlowSink(const std::wstring& text) {
    // Sleeps before taking the sink lock in CaptureSink, so the delay falls on the flushing thread
    // alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    CaptureSink(text);
}

TEST_F(ServerLog, WritersNeverWaitForASlowPaneAndNothingGoesUncounted) {
    constexpr int kPerWriter = 20000;
    MCP_Log_SetWindowSink(&SlowSink);
    std::atomic<bool> writing{true};
    std::thread flusher([&writing] {
        while (writing.load())
            MCP_Log_FlushToWindow();
    });
    std::atomic<int64_t> slowestUs{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t)
        writers.emplace_back(WriteTagged, t, kPerWriter, &slowestUs);
    for (std::thread& w : writers)
        w.join();
    writing.store(false);
    // The flusher may still be inside a slow hand-over. It must end before the sink is swapped and
    // g_flushed is read without the lock.
    flusher.join();
    MCP_Log_SetWindowSink(&CaptureSink);
    // g_flushed is not cleared here, because the texts taken by the slow pane count towards the
    // total too.
    for (int round = 0; round < 8; ++round)
        MCP_Log_FlushToWindow();

    Shown shown;
    for (const std::wstring& text : g_flushed)
        Collect(text, shown);
    EXPECT_EQ(shown.lines + shown.dropped, int64_t{kWriters} * kPerWriter) << "every line is shown or counted";
    EXPECT_GT(shown.dropped, 0) << "the writers outran the pane";
    for (const auto& entry : shown.seqs) {
        SCOPED_TRACE(entry.first);
        // Gaps are allowed here, unlike in the test above, since lines are dropped while earlier
        // ones are already being shown. Only the order must hold.
        EXPECT_TRUE(std::is_sorted(entry.second.begin(), entry.second.end()));
    }
    // The limit of one second lies below the 1.5 seconds of a hand-over, so a writer held up for a
    // whole one would exceed it.
    EXPECT_LT(slowestUs.load(), 1000000) << "a writer waited for the pane";
}

}  // namespace
