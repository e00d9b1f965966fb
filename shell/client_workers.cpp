// Connection acceptance and the client worker table.
//
// Accepting, reserving, attaching, releasing and the tick's reap run on the listener thread (the main window's
// procedure); the reap with wait 1 and the count reads of the server stop run on the main thread. g_tableLock guards
// every slot, the count and the reservation sequence, and no other lock is taken while it is held. Connection
// threads never touch the table: an ended thread is noticed only through its signalled handle.
//
// A connection thread that has served its connection parks: it waits up to kParkMs for the accept routine to hand it
// the next one, and ends when none comes. Starting a thread costs more under Wine than serving a short request
// (the new stack is cleared, the system registers the thread), so a parked thread serves the next connection in its
// place. A parked thread keeps its entry in the table (it is a live connection thread), so the table still bounds
// every thread, parked or serving; a connection is handed to a parked thread before an entry is reserved for it.
#include "shell/client_workers.h"

#include <winsock2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/thread_slot.h"
#include "net/server_response.h"
#include "server/chat_api.h"
#include "server/client_handler.h"
#include "server/lifecycle.h"
#include "core/log.h"

namespace {

// Entry values: a thread handle (above 0, owned by the table), a placeholder (below -1) reserving the entry for a
// thread being started, or 0 (invalid, dropped by the next reap). Entries [0, g_count) are in use; their order
// carries no meaning.
std::mutex g_tableLock;
std::array<intptr_t, kClientWorkerSlots> g_slots{};
int32_t g_count = 0;
int32_t g_reservationSequence = 0;

// The servers of accepted connections; replaced only by tests, before any connection is accepted.
std::atomic<ClientConnectionFn> g_mcpHandler{nullptr};
std::atomic<ClientConnectionFn> g_apiHandler{nullptr};

void INT_ServeMcpConnection(HTP_ConnHandle conn) {
    INT_ServeConnection(conn);
}

ClientConnectionFn INT_McpHandler() {
    ClientConnectionFn fn = g_mcpHandler.load();
    return fn != nullptr ? fn : &INT_ServeMcpConnection;
}

void INT_ServeApiConnection(HTP_ConnHandle conn) {
    INT_ApiClientHandler(conn);
}

ClientConnectionFn INT_ApiHandler() {
    ClientConnectionFn fn = g_apiHandler.load();
    return fn != nullptr ? fn : &INT_ServeApiConnection;
}

ClientConnectionFn INT_HandlerFor(ListenerKind kind) {
    return kind == ListenerKind::Api ? INT_ApiHandler() : INT_McpHandler();
}

// --- parked connection threads

constexpr DWORD kParkMs = 5000;
// Parked threads beyond what a burst of clients leaves behind are not kept: a thread finding this many parked ends.
constexpr size_t kMaxParkedThreads = 64;

// A parked thread's entry, on that thread's stack while it waits. The waits use an SRW lock and a condition variable
// each: under Wine they wait in the process, where an event's wait and signal each go through the wine server.
struct INT_ParkedThread {
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
    HTP_ConnHandle conn = 0;             // the next connection, once handed over
    ClientConnectionFn serve = nullptr;  // its server
    bool leave = false;                  // the server stops: end without waiting any longer
};

// g_parkLock guards g_parked, g_parkingClosed and the fields of every entry in g_parked; an entry leaves g_parked
// under the lock when it is handed a connection, told to leave, or its wait runs out.
SRWLOCK g_parkLock = SRWLOCK_INIT;
std::vector<INT_ParkedThread*> g_parked;  // the most recently parked last
bool g_parkingClosed = false;             // while a reap waits for the threads to end, none parks

// Waits for the next connection for this thread. True with `conn` and `serve` set when one was handed over; false
// when the wait ran out, the server stops or enough threads are parked already.
bool INT_ParkForNextConnection(HTP_ConnHandle& conn, ClientConnectionFn& serve) {
    INT_ParkedThread self;
    AcquireSRWLockExclusive(&g_parkLock);
    if (g_parkingClosed || MCP_ServerStopFlag.load() != 0 || g_parked.size() >= kMaxParkedThreads) {
        ReleaseSRWLockExclusive(&g_parkLock);
        return false;
    }
    g_parked.push_back(&self);
    const ULONGLONG deadline = GetTickCount64() + kParkMs;
    for (ULONGLONG now = GetTickCount64(); self.conn == 0 && !self.leave && now < deadline; now = GetTickCount64()) {
        SleepConditionVariableSRW(&self.wake, &g_parkLock, static_cast<DWORD>(deadline - now), 0);
    }
    if (self.conn == 0 && !self.leave) {
        g_parked.erase(std::find(g_parked.begin(), g_parked.end(), &self));
    }
    ReleaseSRWLockExclusive(&g_parkLock);
    conn = self.conn;
    serve = self.serve;
    return conn != 0;
}

// Hands `conn` to the most recently parked thread (its stack and heap are the warmest). False when none waits.
bool INT_HandToParkedThread(HTP_ConnHandle conn, ClientConnectionFn serve) {
    AcquireSRWLockExclusive(&g_parkLock);
    const bool parked = !g_parked.empty();
    if (parked) {
        INT_ParkedThread* next = g_parked.back();
        g_parked.pop_back();
        next->conn = conn;
        next->serve = serve;
        WakeConditionVariable(&next->wake);
    }
    ReleaseSRWLockExclusive(&g_parkLock);
    return parked;
}

// Ends the wait of every parked thread; until INT_OpenParking, threads that finish their connection end at once.
void INT_CloseParking() {
    AcquireSRWLockExclusive(&g_parkLock);
    g_parkingClosed = true;
    for (INT_ParkedThread* parked : g_parked) {
        parked->leave = true;
        WakeConditionVariable(&parked->wake);
    }
    g_parked.clear();
    ReleaseSRWLockExclusive(&g_parkLock);
}

void INT_OpenParking() {
    AcquireSRWLockExclusive(&g_parkLock);
    g_parkingClosed = false;
    ReleaseSRWLockExclusive(&g_parkLock);
}

// Serves `conn`, then every connection handed to this thread while it is parked.
void INT_ServeConnections(HTP_ConnHandle conn, ClientConnectionFn serve) {
    for (;;) {
        serve(conn);
        // Each connection starts with the per-thread state a new thread would have.
        ThreadSlot_FreeCallingThreadObjects();
        if (!INT_ParkForNextConnection(conn, serve)) {
            return;
        }
    }
}

DWORD WINAPI INT_McpConnectionThread(LPVOID param) {
    INT_ServeConnections(reinterpret_cast<HTP_ConnHandle>(param), INT_McpHandler());
    return 0;
}

DWORD WINAPI INT_ApiConnectionThread(LPVOID param) {
    INT_ServeConnections(reinterpret_cast<HTP_ConnHandle>(param), INT_ApiHandler());
    return 0;
}

// Removes entry i (0-based) by moving the last used entry into it. Caller holds g_tableLock.
void INT_RemoveEntryLocked(int32_t i) {
    g_slots[i] = g_slots[g_count - 1];
    g_slots[g_count - 1] = 0;
    --g_count;
}

// Removes, from the last used entry to the first, the entries holding 0 and those whose thread `ended` reports as
// ended (closing their handles); placeholders stay. An entry moved into a freed position is examined in the same
// pass. Caller holds g_tableLock.
template <typename EndedFn>
void INT_RemoveEndedLocked(EndedFn ended) {
    for (int32_t i = g_count - 1; i >= 0; --i) {
        while (i < g_count) {
            const intptr_t entry = g_slots[i];
            if (entry < 0) {
                break;  // a reservation for a thread being started
            }
            if (entry > 0) {
                HANDLE thread = reinterpret_cast<HANDLE>(entry);
                if (!ended(thread)) {
                    break;
                }
                CloseHandle(thread);
            }
            INT_RemoveEntryLocked(i);
        }
    }
}

// The threads among `threads` that have ended. Every zero-time wait is a round trip to the system (an expensive one
// under Wine), and the reservation of each accepted connection reaps: the threads are therefore tested
// MAXIMUM_WAIT_OBJECTS at a time, one wait per group plus one per ended thread, so that a full table costs 16 waits
// instead of 1024.
std::vector<HANDLE> INT_EndedThreads(std::vector<HANDLE> threads) {
    std::vector<HANDLE> ended;
    size_t first = 0;
    while (first < threads.size()) {
        const DWORD n = static_cast<DWORD>(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, threads.size() - first));
        const DWORD r = WaitForMultipleObjects(n, threads.data() + first, FALSE, 0);
        if (r < WAIT_OBJECT_0 + n) {
            // The lowest ended one: it leaves the group (its place takes the group's first), and the rest is tested
            // again.
            const size_t hit = first + (r - WAIT_OBJECT_0);
            ended.push_back(threads[hit]);
            threads[hit] = threads[first];
            ++first;
            continue;
        }
        if (r == WAIT_FAILED) {
            // One bad handle fails the whole group; each is tested on its own then.
            for (size_t i = first; i < first + n; ++i) {
                if (WaitForSingleObject(threads[i], 0) == WAIT_OBJECT_0) {
                    ended.push_back(threads[i]);
                }
            }
        }
        first += n;
    }
    return ended;
}

// Accept errors that end the accept loop without a log line: nothing pending, aborted or reset by the peer, a time-out,
// a handle that names no open socket (the listeners were closed) and plain transport failures. A listener that is
// open but not listening (WSAEINVAL) and WSAEINPROGRESS are logged.
bool INT_IsExpectedAcceptError(int err) {
    return err != WSAEINPROGRESS && err != WSAEINVAL;
}

// Starts the connection thread for an accepted connection that holds the reservation `placeholder`.
// Returns 1 when a thread was started and is tracked.
int32_t INT_StartConnectionThread(HTP_ConnHandle conn, ListenerKind kind, int32_t placeholder) {
    const bool api = kind == ListenerKind::Api;
    HANDLE thread = nullptr;
    if (INT_HandlerFor(kind) != nullptr) {
        thread = CreateThread(nullptr, kClientThreadStackBytes, api ? INT_ApiConnectionThread : INT_McpConnectionThread,
                              reinterpret_cast<LPVOID>(conn), 0, nullptr);
    }
    if (thread == nullptr) {
        INT_ReleaseClientWorker(placeholder);
        MCP_Log(kLogError, "FATAL: Failed to create client handler thread for handle  " + std::to_string(conn));
        INT_HTP_CloseConnection(conn);
        return 0;
    }
    if (INT_AttachClientWorker(placeholder, thread) == 0) {
        // The thread keeps serving its connection, untracked.
        MCP_Log(kLogError, "FATAL: Failed to retain client handler ownership.");
        CloseHandle(thread);
        return 0;
    }
    return 1;
}

// Accepted sockets inherit the listener's accept notification and non-blocking mode; a connection thread reads its
// socket itself, so both are taken off again.
void INT_DetachFromWindow(SOCKET conn) {
    WSAAsyncSelect(conn, nullptr, 0, 0);
    u_long blocking = 0;
    ioctlsocket(conn, FIONBIO, &blocking);
}

// An accepted connection whose entry is reserved and whose thread is still to be started.
struct INT_AcceptedConnection {
    HTP_ConnHandle conn;
    int32_t placeholder;
};

// Accepts every pending connection on `listener`: each goes to a parked thread, or gets a reserved entry and joins
// `waiting`, or, when the table is full, gets the 503 answer and is closed. True when the listener reported that
// nothing more is pending (it may be asked again), false after any other accept error (the next notification or tick
// tries again).
bool INT_TakePendingConnections(HTP_ConnHandle listener,
                                ListenerKind kind,
                                std::deque<INT_AcceptedConnection>& waiting) {
    for (;;) {
        const SOCKET conn = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
        if (conn == INVALID_SOCKET) {
            const int err = WSAGetLastError();
            if (!INT_IsExpectedAcceptError(err)) {
                MCP_Log(kLogError, "TCP ACCEPT failed, ERR=" + std::to_string(err));
            }
            return err == WSAEWOULDBLOCK;
        }
        INT_DetachFromWindow(conn);
        const HTP_ConnHandle handle = static_cast<HTP_ConnHandle>(conn);
        const ClientConnectionFn serve = INT_HandlerFor(kind);
        if (serve != nullptr && INT_HandToParkedThread(handle, serve)) {
            continue;
        }
        const int32_t placeholder = INT_ReserveClientWorker();
        if (placeholder == 0) {
            MCP_Log(kLogWarn, "SERVER_BUSY: client worker capacity reached.");
            INT_HTP_SendResponse(handle, 503, "Service Unavailable", kServerBusyBody, 0);
            INT_HTP_CloseConnection(handle);
        } else {
            waiting.push_back({handle, placeholder});
        }
    }
}

}  // namespace

void INT_SetMcpConnectionHandler(ClientConnectionFn fn) {
    g_mcpHandler.store(fn);
}

void INT_SetApiConnectionHandler(ClientConnectionFn fn) {
    g_apiHandler.store(fn);
}

int32_t INT_AcceptPendingConnections(HTP_ConnHandle listener, ListenerKind kind, int32_t event) {
    if (event != FD_ACCEPT) {
        return 1;
    }
    // Starting a thread is the slow step (milliseconds under Wine, more with a thousand threads alive), so the queue
    // is taken again before each start: a connection past the table's capacity is answered at once instead of
    // waiting behind the starts of all the connections before it.
    std::deque<INT_AcceptedConnection> waiting;
    bool accepting = true;
    int32_t started = 0;
    for (;;) {
        if (accepting) {
            accepting = INT_TakePendingConnections(listener, kind, waiting);
        }
        if (waiting.empty()) {
            break;
        }
        const INT_AcceptedConnection next = waiting.front();
        waiting.pop_front();
        // A thread that parked meanwhile takes the connection in place of a new one.
        const ClientConnectionFn serve = INT_HandlerFor(kind);
        if (serve != nullptr && INT_HandToParkedThread(next.conn, serve)) {
            INT_ReleaseClientWorker(next.placeholder);
            continue;
        }
        started += INT_StartConnectionThread(next.conn, kind, next.placeholder);
    }
    if (started > 1) {
        MCP_Log(kLogDebug, "FD_ACCEPT drained " + std::to_string(started) + " queued connections on listener " +
                               std::to_string(listener) + ".");
    }
    return 1;
}

void INT_InitClientWorkerTable() {
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_slots.fill(0);
    g_count = 0;
}

// Only called once the server stop has reaped every thread; a handle still present would be leaked, so it is
// closed here rather than dropped.
void INT_FreeClientWorkerTable() {
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t i = 0; i < g_count; ++i) {
        if (g_slots[i] > 0) {
            CloseHandle(reinterpret_cast<HANDLE>(g_slots[i]));
        }
    }
    g_slots.fill(0);
    g_count = 0;
}

// Ended threads are reaped by the timer tick; a reservation reaps only when it finds the table full, so that no
// connection is refused while an ended thread still holds an entry, and a burst of connections does not pay for a
// reap per connection.
int32_t INT_ReserveClientWorker() {
    if (INT_ClientWorkerCount() >= kClientWorkerSlots) {
        INT_ReapClientWorkers(0);
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (g_count >= kClientWorkerSlots) {
        return 0;
    }
    // Placeholders run -2, -3, ... and start again at -2 when the sequence wraps.
    g_reservationSequence =
        g_reservationSequence >= INT32_MAX || g_reservationSequence < 0 ? 1 : g_reservationSequence + 1;
    const int32_t placeholder = static_cast<int32_t>(-(static_cast<int64_t>(g_reservationSequence) + 1));
    g_slots[g_count] = placeholder;
    ++g_count;
    return placeholder;
}

int32_t INT_AttachClientWorker(int32_t placeholder, HANDLE thread) {
    const intptr_t handleValue = reinterpret_cast<intptr_t>(thread);
    if (placeholder >= -1 || handleValue <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t i = 0; i < g_count; ++i) {
        if (g_slots[i] == placeholder) {
            g_slots[i] = handleValue;
            return 1;
        }
    }
    return 0;
}

void INT_ReleaseClientWorker(int32_t placeholder) {
    if (placeholder >= -1) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t i = 0; i < g_count; ++i) {
        if (g_slots[i] == placeholder) {
            INT_RemoveEntryLocked(i);
            return;
        }
    }
}

void INT_ReapClientWorkers(int32_t wait) {
    if (wait == 1) {
        INT_CloseParking();
        {
            std::lock_guard<std::mutex> lock(g_tableLock);
            INT_RemoveEndedLocked(
                [](HANDLE thread) { return WaitForSingleObject(thread, kReapWaitMs) == WAIT_OBJECT_0; });
        }
        INT_OpenParking();
        return;
    }
    std::lock_guard<std::mutex> lock(g_tableLock);
    std::vector<HANDLE> running;
    for (int32_t i = 0; i < g_count; ++i) {
        if (g_slots[i] > 0) {
            running.push_back(reinterpret_cast<HANDLE>(g_slots[i]));
        }
    }
    std::vector<HANDLE> ended = INT_EndedThreads(std::move(running));
    std::sort(ended.begin(), ended.end());
    INT_RemoveEndedLocked([&ended](HANDLE thread) { return std::binary_search(ended.begin(), ended.end(), thread); });
}

int32_t INT_ClientWorkerCount() {
    std::lock_guard<std::mutex> lock(g_tableLock);
    return g_count;
}

int32_t INT_ParkedClientThreadCount() {
    AcquireSRWLockShared(&g_parkLock);
    const int32_t parked = static_cast<int32_t>(g_parked.size());
    ReleaseSRWLockShared(&g_parkLock);
    return parked;
}
