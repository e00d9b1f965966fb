#include "shell/client_workers.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/thread_slot.h"
#include "net/sock_core.h"

namespace {

DWORD WINAPI WaitForEvent(LPVOID event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

DWORD WINAPI EndAtOnce(LPVOID) {
    return 0;
}

class ClientWorkerTable : public testing::Test {
  protected:
    void SetUp() override { INT_InitClientWorkerTable(); }
    void TearDown() override {
        INT_ReapClientWorkers(1);
        INT_FreeClientWorkerTable();
    }
};

TEST_F(ClientWorkerTable, ReservationsAreDistinctPlaceholders) {
    const int32_t first = INT_ReserveClientWorker();
    const int32_t second = INT_ReserveClientWorker();
    EXPECT_LT(first, -1);
    EXPECT_EQ(second, first - 1);
    EXPECT_EQ(INT_ClientWorkerCount(), 2);
    INT_ReleaseClientWorker(first);
    EXPECT_EQ(INT_ClientWorkerCount(), 1);
    INT_ReleaseClientWorker(first);  // no longer in the table
    INT_ReleaseClientWorker(-1);     // not a placeholder
    EXPECT_EQ(INT_ClientWorkerCount(), 1);
}

TEST_F(ClientWorkerTable, AttachChecksItsArguments) {
    const int32_t placeholder = INT_ReserveClientWorker();
    HANDLE thread = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(INT_AttachClientWorker(-1, thread), 0);
    EXPECT_EQ(INT_AttachClientWorker(placeholder, nullptr), 0);
    EXPECT_EQ(INT_AttachClientWorker(placeholder - 100, thread),
              0);  // not in the table
    EXPECT_EQ(INT_AttachClientWorker(placeholder, thread),
              1);  // the table owns the handle now
    EXPECT_EQ(INT_AttachClientWorker(placeholder, thread),
              0);  // the placeholder is gone
}

TEST_F(ClientWorkerTable, FullTableRefusesAndReusesAFreedEntry) {
    std::vector<int32_t> held;
    for (int32_t i = 0; i < kClientWorkerSlots; ++i) {
        const int32_t p = INT_ReserveClientWorker();
        ASSERT_LT(p, -1) << "reservation " << i;
        held.push_back(p);
    }
    EXPECT_EQ(INT_ClientWorkerCount(), 1024);
    EXPECT_EQ(INT_ReserveClientWorker(), 0);
    INT_ReleaseClientWorker(held[100]);
    const int32_t again = INT_ReserveClientWorker();
    EXPECT_LT(again, -1);
    EXPECT_EQ(INT_ClientWorkerCount(), 1024);
    EXPECT_EQ(INT_ReserveClientWorker(), 0);
}

TEST_F(ClientWorkerTable, FullTableReapsAnEndedThreadBeforeRefusing) {
    std::vector<int32_t> held;
    for (int32_t i = 0; i < kClientWorkerSlots - 1; ++i) {
        held.push_back(INT_ReserveClientWorker());
    }
    HANDLE thread = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
    ASSERT_EQ(INT_AttachClientWorker(INT_ReserveClientWorker(), thread), 1);
    WaitForSingleObject(thread, 5000);
    EXPECT_LT(INT_ReserveClientWorker(), -1);  // the ended thread's entry, not a refusal
    EXPECT_EQ(INT_ClientWorkerCount(), kClientWorkerSlots);
    EXPECT_EQ(INT_ReserveClientWorker(), 0);
    for (int32_t p : held) {
        INT_ReleaseClientWorker(p);
    }
}

TEST_F(ClientWorkerTable, ReapRemovesEndedThreadsOnly) {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const int32_t running = INT_ReserveClientWorker();
    const int32_t ended = INT_ReserveClientWorker();
    const int32_t pending = INT_ReserveClientWorker();  // a thread still being started
    HANDLE runningThread = CreateThread(nullptr, 0, WaitForEvent, release, 0, nullptr);
    HANDLE endedThread = CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, nullptr);
    ASSERT_EQ(INT_AttachClientWorker(running, runningThread), 1);
    ASSERT_EQ(INT_AttachClientWorker(ended, endedThread), 1);
    WaitForSingleObject(endedThread, 5000);

    INT_ReapClientWorkers(0);
    EXPECT_EQ(INT_ClientWorkerCount(),
              2);  // the running thread and the reservation stay

    SetEvent(release);
    INT_ReapClientWorkers(1);
    EXPECT_EQ(INT_ClientWorkerCount(), 1);  // only the reservation
    INT_ReleaseClientWorker(pending);
    EXPECT_EQ(INT_ClientWorkerCount(), 0);
    CloseHandle(release);
}

TEST_F(ClientWorkerTable, ReapFindsEveryEndedThreadAmongMany) {
    // More threads than one wait can watch, ended ones spread over every group of
    // them.
    constexpr int32_t kThreads = 150;
    HANDLE endNow = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> endedThreads;
    int32_t running = 0;
    for (int32_t i = 0; i < kThreads; ++i) {
        const bool ends = i % 3 == 0;
        HANDLE thread = CreateThread(nullptr, 0, WaitForEvent, ends ? endNow : release, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(INT_AttachClientWorker(INT_ReserveClientWorker(), thread), 1);
        if (ends) {
            endedThreads.push_back(thread);
        } else {
            ++running;
        }
    }
    EXPECT_EQ(INT_ClientWorkerCount(), kThreads);
    SetEvent(endNow);
    for (HANDLE thread : endedThreads) {
        WaitForSingleObject(thread, 5000);
    }
    INT_ReapClientWorkers(0);
    EXPECT_EQ(INT_ClientWorkerCount(), running);
    SetEvent(release);
    INT_ReapClientWorkers(1);
    EXPECT_EQ(INT_ClientWorkerCount(), 0);
    CloseHandle(endNow);
    CloseHandle(release);
}

// --- accepting real connections on a loopback listener

std::atomic<int32_t> g_mcpServed{0};
std::atomic<int32_t> g_apiServed{0};

void ServeMcp(HTP_ConnHandle conn) {
    closesocket(static_cast<SOCKET>(conn));
    ++g_mcpServed;
}

void ServeApi(HTP_ConnHandle conn) {
    closesocket(static_cast<SOCKET>(conn));
    ++g_apiServed;
}

bool WaitFor(const std::function<bool()>& done, DWORD limitMs = 5000) {
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < limitMs) {
        Sleep(5);
    }
    return done();
}

bool WaitUntil(const std::atomic<int32_t>& value, int32_t wanted) {
    return WaitFor([&value, wanted] { return value.load() >= wanted; }) && value.load() == wanted;
}

class AcceptRoutine : public testing::Test {
  protected:
    void SetUp() override {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        INT_InitClientWorkerTable();
        g_mcpServed = 0;
        g_apiServed = 0;
        INT_SetMcpConnectionHandler(ServeMcp);
        INT_SetApiConnectionHandler(ServeApi);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(listener_, INVALID_SOCKET);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        int length = sizeof(addr);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        ASSERT_EQ(listen(listener_, SOMAXCONN), 0);
        u_long nonBlocking = 1;  // as a listener registered for window notifications is
        ioctlsocket(listener_, FIONBIO, &nonBlocking);
    }

    void TearDown() override {
        for (SOCKET s : clients_) {
            closesocket(s);
        }
        closesocket(listener_);
        INT_ReapClientWorkers(1);
        INT_FreeClientWorkerTable();
        INT_SetMcpConnectionHandler(nullptr);
        INT_SetApiConnectionHandler(nullptr);
        WSACleanup();
    }

    SOCKET Connect() {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        clients_.push_back(s);
        return s;
    }

    std::string ReadUntilClosed(SOCKET s) {
        DWORD timeoutMs = 5000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof(timeoutMs));
        std::string all;
        char buffer[1024];
        for (;;) {
            const int got = recv(s, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                break;
            }
            all.append(buffer, static_cast<size_t>(got));
        }
        return all;
    }

    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::vector<SOCKET> clients_;
};

TEST_F(AcceptRoutine, OneNotificationTakesEveryPendingConnection) {
    // More than a notification used to take: a queue left behind would wait for a
    // notification Wine may drop.
    constexpr int32_t kPending = 40;
    for (int i = 0; i < kPending; ++i) {
        Connect();
    }
    const HTP_ConnHandle listener = static_cast<HTP_ConnHandle>(listener_);
    EXPECT_EQ(INT_AcceptPendingConnections(listener, ListenerKind::Mcp, FD_ACCEPT), 1);
    EXPECT_TRUE(WaitUntil(g_mcpServed, kPending));
    EXPECT_EQ(g_apiServed.load(), 0);
    INT_ReapClientWorkers(1);
    EXPECT_EQ(INT_ClientWorkerCount(), 0);
}

TEST_F(AcceptRoutine, ListenerKindChoosesTheHandler) {
    for (int i = 0; i < 3; ++i) {
        Connect();
    }
    INT_AcceptPendingConnections(static_cast<HTP_ConnHandle>(listener_), ListenerKind::Api, FD_ACCEPT);
    EXPECT_TRUE(WaitUntil(g_apiServed, 3));
    EXPECT_EQ(g_mcpServed.load(), 0);
}

TEST_F(AcceptRoutine, OtherEventsAndClosedListenersAcceptNothing) {
    Connect();
    const HTP_ConnHandle listener = static_cast<HTP_ConnHandle>(listener_);
    EXPECT_EQ(INT_AcceptPendingConnections(listener, ListenerKind::Mcp, FD_READ), 1);
    Sleep(50);
    EXPECT_EQ(g_mcpServed.load(), 0);
    EXPECT_EQ(INT_ClientWorkerCount(), 0);
    // A continuation that arrives after the listeners were closed ends at its
    // first accept.
    EXPECT_EQ(INT_AcceptPendingConnections(0, ListenerKind::Mcp, FD_ACCEPT), 1);
    EXPECT_EQ(INT_ClientWorkerCount(), 0);
    // The pending connection is still there for a real notification.
    INT_AcceptPendingConnections(listener, ListenerKind::Mcp, FD_ACCEPT);
    EXPECT_TRUE(WaitUntil(g_mcpServed, 1));
}

TEST_F(AcceptRoutine, FullTableAnswers503AndClosesUntilAnEntryFrees) {
    std::vector<int32_t> held;
    for (int32_t i = 0; i < kClientWorkerSlots; ++i) {
        held.push_back(INT_ReserveClientWorker());
    }
    SOCKET refused = Connect();
    const HTP_ConnHandle listener = static_cast<HTP_ConnHandle>(listener_);
    INT_AcceptPendingConnections(listener, ListenerKind::Mcp, FD_ACCEPT);
    const std::string answer = ReadUntilClosed(refused);
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    const std::string body = "{\"error\":\"Server busy\"}";
    EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    ASSERT_GE(answer.size(), body.size() + 4);
    EXPECT_EQ(answer.substr(answer.size() - body.size() - 4), "\r\n\r\n" + body);
    EXPECT_EQ(g_mcpServed.load(), 0);

    INT_ReleaseClientWorker(held.back());
    held.pop_back();
    Connect();
    INT_AcceptPendingConnections(listener, ListenerKind::Mcp, FD_ACCEPT);
    EXPECT_TRUE(WaitUntil(g_mcpServed, 1));
    for (int32_t p : held) {
        INT_ReleaseClientWorker(p);
    }
}

TEST_F(AcceptRoutine, ApiConnectionGoesToTheChatApiByDefault) {
    INT_SetApiConnectionHandler(nullptr);
    SOCKET client = Connect();
    const std::string request = "GET /not-an-api-route HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(client, request.data(), static_cast<int>(request.size()), 0);
    INT_AcceptPendingConnections(static_cast<HTP_ConnHandle>(listener_), ListenerKind::Api, FD_ACCEPT);
    const std::string answer = ReadUntilClosed(client);
    EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\n\r\n{\"error\":\"Not Found\"}"), std::string::npos) << answer;
    EXPECT_EQ(g_mcpServed.load(), 0);
}

// --- parked connection threads

// What a connection saw of its thread when it started: the thread, and two pieces of per-thread state that the
// connection before it on the same thread left set.
struct ServedConnection {
    DWORD thread;
    int32_t slotValue;
    int32_t socketError;
};

ThreadSlot<int32_t> g_connectionSlot;
std::mutex g_servedLock;
std::vector<ServedConnection> g_served;  // guarded by g_servedLock

void ServeAndDirtyThreadState(HTP_ConnHandle conn) {
    const ServedConnection seen{GetCurrentThreadId(), g_connectionSlot.Get(), NW_GetLastError()};
    g_connectionSlot.Get() = 42;
    NW_SetLastError(WSAECONNRESET);
    closesocket(static_cast<SOCKET>(conn));
    std::lock_guard<std::mutex> lock(g_servedLock);
    g_served.push_back(seen);
}

std::vector<ServedConnection> Served() {
    std::lock_guard<std::mutex> lock(g_servedLock);
    return g_served;
}

class ParkedThreads : public AcceptRoutine {
  protected:
    void SetUp() override {
        AcceptRoutine::SetUp();
        INT_SetMcpConnectionHandler(ServeAndDirtyThreadState);
        std::lock_guard<std::mutex> lock(g_servedLock);
        g_served.clear();
    }

    // Connects once, has the connection accepted and waits until its thread has served it and parked.
    void ServeOneAndPark() {
        const size_t before = Served().size();
        Connect();
        INT_AcceptPendingConnections(static_cast<HTP_ConnHandle>(listener_), ListenerKind::Mcp, FD_ACCEPT);
        ASSERT_TRUE(WaitFor([before] { return Served().size() == before + 1; }));
        ASSERT_TRUE(WaitFor([] { return INT_ParkedClientThreadCount() == 1; }));
    }
};

TEST_F(ParkedThreads, NextConnectionRunsOnTheParkedThreadWithFreshThreadState) {
    ServeOneAndPark();
    EXPECT_EQ(INT_ClientWorkerCount(), 1);  // the parked thread keeps its entry
    ServeOneAndPark();
    const std::vector<ServedConnection> served = Served();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[1].thread, served[0].thread);
    EXPECT_EQ(INT_ClientWorkerCount(), 1);  // no second thread was started
    for (const ServedConnection& seen : served) {
        EXPECT_EQ(seen.slotValue, 0);
        EXPECT_EQ(seen.socketError, 0);
    }
}

TEST_F(ParkedThreads, FullTableHandsTheConnectionToAParkedThreadInsteadOf503) {
    ServeOneAndPark();
    std::vector<int32_t> held;
    for (int32_t i = 1; i < kClientWorkerSlots; ++i) {
        held.push_back(INT_ReserveClientWorker());
    }
    ASSERT_EQ(INT_ClientWorkerCount(), kClientWorkerSlots);
    SOCKET client = Connect();
    INT_AcceptPendingConnections(static_cast<HTP_ConnHandle>(listener_), ListenerKind::Mcp, FD_ACCEPT);
    EXPECT_EQ(ReadUntilClosed(client), "");  // served (and closed) by the handler, not answered 503
    EXPECT_TRUE(WaitFor([] { return Served().size() == 2; }));
    for (int32_t p : held) {
        INT_ReleaseClientWorker(p);
    }
}

TEST_F(ParkedThreads, ReapWithWaitEndsParkedThreadsAtOnce) {
    ServeOneAndPark();
    const DWORD start = GetTickCount();
    INT_ReapClientWorkers(1);
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(INT_ClientWorkerCount(), 0);
    EXPECT_EQ(INT_ParkedClientThreadCount(), 0);
    // Parking is open again afterwards.
    ServeOneAndPark();
}

TEST_F(ParkedThreads, AParkedThreadEndsWhenNoConnectionComes) {
    ServeOneAndPark();
    EXPECT_TRUE(WaitFor([] { return INT_ParkedClientThreadCount() == 0; }, 15000));
    EXPECT_TRUE(WaitFor([] {
        INT_ReapClientWorkers(0);
        return INT_ClientWorkerCount() == 0;
    }));
}

}  // namespace
