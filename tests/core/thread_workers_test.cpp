// Worker-thread objects: a stop request reaches the worker and Stop waits until the thread has ended.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>

#include "core/thread_workers.h"

namespace {

struct WorkerState {
    int32_t (*stopFlag)(void*) = nullptr;
    void* object = nullptr;
    std::atomic<bool> finished{false};
};

template <class W>
int32_t ReadStop(void* object) {
    return static_cast<W*>(object)->StopFlag();
}

DWORD WINAPI PollUntilStopped(void* param) {
    auto* state = static_cast<WorkerState*>(param);
    while (!state->stopFlag(state->object)) {
        Sleep(5);
    }
    Sleep(50);  // some closing work after the request: Stop must wait for it
    state->finished = true;
    return 0;
}

template <class W>
void CheckStopWaitsForTheWorker(const char* kind) {
    SCOPED_TRACE(kind);
    W* worker = new W;
    EXPECT_EQ(worker->StopFlag(), 0);
    WorkerState state;
    state.stopFlag = &ReadStop<W>;
    state.object = worker;
    HANDLE thread = CreateThread(nullptr, 0, PollUntilStopped, &state, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    worker->SetThreadHandle(thread);
    Sleep(20);
    EXPECT_FALSE(state.finished);
    worker->Stop();
    EXPECT_TRUE(state.finished);
    EXPECT_EQ(worker->StopFlag(), 1);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);

    // Stop on a thread that has already ended returns at once; the handle stays open (the object never closes it).
    const auto start = std::chrono::steady_clock::now();
    worker->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    CloseHandle(thread);

    IUnknown* unknown = nullptr;
    EXPECT_EQ(worker->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(worker->Release(), 0u);
}

TEST(ThreadWorkers, StopSetsTheFlagAndWaits) {
    CheckStopWaitsForTheWorker<ThreadWorkerA>("A");
    CheckStopWaitsForTheWorker<ThreadWorkerA1>("A1");
    CheckStopWaitsForTheWorker<ThreadWorkerA2>("A2");
    CheckStopWaitsForTheWorker<ThreadWorkerB>("B");
}

TEST(ThreadWorkers, SetStopAloneDoesNotWait) {
    ThreadWorkerA1* worker = new ThreadWorkerA1;
    worker->SetStop();
    EXPECT_EQ(worker->StopFlag(), 1);
    worker->Wait();  // no thread handle was ever set: returns at once
    EXPECT_EQ(worker->Reserved01(), E_NOTIMPL);
    worker->Release();
}

}  // namespace
