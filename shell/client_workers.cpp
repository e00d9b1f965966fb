// Connection acceptance and the client worker table.
//
// Accepting, reserving, attaching, releasing and the tick's reap run on the listener thread (the main window's
// procedure); the reap with wait 1 and the count reads of the server stop run on the main thread. g_tableLock guards
// every slot, the count and the reservation sequence, and no other lock is taken while it is held. Connection
// threads never touch the table: an ended thread is noticed only through its signalled handle.
#include "shell/client_workers.h"

#include <winsock2.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "net/server_response.h"
#include "server/client_handler.h"
#include "server/log.h"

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

// The built-in chat API has no connection server in this build; nullptr makes its connections fail to start.
ClientConnectionFn INT_ApiHandler() {
    return g_apiHandler.load();
}

DWORD WINAPI INT_McpConnectionThread(LPVOID param) {
    INT_McpHandler()(reinterpret_cast<HTP_ConnHandle>(param));
    return 0;
}

DWORD WINAPI INT_ApiConnectionThread(LPVOID param) {
    INT_ApiHandler()(reinterpret_cast<HTP_ConnHandle>(param));
    return 0;
}

// Removes entry i (0-based) by moving the last used entry into it. Caller holds g_tableLock.
void INT_RemoveEntryLocked(int32_t i) {
    g_slots[i] = g_slots[g_count - 1];
    g_slots[g_count - 1] = 0;
    --g_count;
}

// Accept errors that end the batch without a log line: nothing pending, aborted or reset by the peer, a time-out,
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
    if (!api || INT_ApiHandler() != nullptr) {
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

}  // namespace

void INT_SetMcpConnectionHandler(ClientConnectionFn fn) {
    g_mcpHandler.store(fn);
}

void INT_SetApiConnectionHandler(ClientConnectionFn fn) {
    g_apiHandler.store(fn);
}

int32_t INT_AcceptPendingConnections(HWND hwnd, HTP_ConnHandle listener, ListenerKind kind, int32_t event) {
    if (event != FD_ACCEPT) {
        return 1;
    }
    int32_t batch = 0;
    int32_t started = 0;
    for (;;) {
        const SOCKET conn = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
        if (conn == INVALID_SOCKET) {
            const int err = WSAGetLastError();
            if (!INT_IsExpectedAcceptError(err)) {
                MCP_Log(kLogError, "TCP ACCEPT failed, ERR=" + std::to_string(err));
            }
            break;
        }
        INT_DetachFromWindow(conn);
        const HTP_ConnHandle handle = static_cast<HTP_ConnHandle>(conn);
        const int32_t placeholder = INT_ReserveClientWorker();
        if (placeholder == 0) {
            MCP_Log(kLogWarn, "SERVER_BUSY: client worker capacity reached.");
            INT_HTP_SendResponse(handle, 503, "Service Unavailable", kServerBusyBody, 0);
            INT_HTP_CloseConnection(handle);
        } else {
            started += INT_StartConnectionThread(handle, kind, placeholder);
        }
        ++batch;
        if (batch >= kAcceptBatchMax) {
            PostMessageW(hwnd, kind == ListenerKind::Api ? kMsgApiAcceptMore : kMsgMcpAcceptMore, 0, 0);
            break;
        }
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

int32_t INT_ReserveClientWorker() {
    INT_ReapClientWorkers(0);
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
    const DWORD timeoutMs = wait == 1 ? kReapWaitMs : 0;
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t i = g_count - 1; i >= 0; --i) {
        // An entry moved into position i is examined in the same pass.
        while (i < g_count) {
            const intptr_t entry = g_slots[i];
            if (entry < 0) {
                break;  // a reservation for a thread being started
            }
            if (entry > 0) {
                HANDLE thread = reinterpret_cast<HANDLE>(entry);
                if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0) {
                    break;
                }
                CloseHandle(thread);
            }
            INT_RemoveEntryLocked(i);
        }
    }
}

int32_t INT_ClientWorkerCount() {
    std::lock_guard<std::mutex> lock(g_tableLock);
    return g_count;
}
