// Connection acceptance and the client worker table.
//
// The listening sockets report FD_ACCEPT to the main window; its procedure (on
// the listener thread) calls INT_AcceptPendingConnections on every notification
// and every timer tick. It takes connections until none is pending (Wine drops
// accept notifications under a burst, and a queue left behind would wait for
// the next one) and hands each to a parked connection thread (one that has
// served its connection and waits a while for the next) or starts a connection
// thread for it. Every such thread, parked or serving, is tracked in the worker
// table (kClientWorkerSlots entries), which bounds the live connection threads,
// lets the timer tick close the handles of ended threads and lets the server
// stop wait for the ones still running.
#pragma once

#include <windows.h>

#include <cstdint>

#include "net/server_request.h"

constexpr int32_t kClientWorkerSlots = 1024;
constexpr int32_t kReapWaitMs = 5000;  // per thread, for a reap with wait 1
constexpr DWORD kClientThreadStackBytes = 1048576;

// The body sent with status 503 when the table is full.
constexpr const char* kServerBusyBody = "{\"error\":\"Server busy\"}";

// --- accepting
enum class ListenerKind : int32_t { Mcp = 0, Api = 1 };
// Accepts every pending connection on `listener` when `event` is FD_ACCEPT and hands each to a parked thread or
// starts a thread for it; a connection on the API listener is served by the API connection handler, any other by the
// MCP one. A thread serves connections of either listener one after another, with its per-thread objects
// (core/thread_slot.h) freed between them. Connections that
// arrive while the threads are started are taken too, and one past the table's capacity gets the 503 answer and is
// closed at once. Returns 1 in every case (the message counts as handled).
int32_t INT_AcceptPendingConnections(HTP_ConnHandle listener, ListenerKind kind, int32_t event);

// The function that serves one accepted connection on its own thread; it owns
// and closes the connection.
using ClientConnectionFn = void (*)(HTP_ConnHandle conn);
// Seams for the two connection servers; nullptr restores the defaults (the MCP
// connection handler and the built-in chat API's).
void INT_SetMcpConnectionHandler(ClientConnectionFn fn);
void INT_SetApiConnectionHandler(ClientConnectionFn fn);

// --- the worker table
// Server start-up and finalisation: empty the table (finalisation only once
// every thread has been reaped).
void INT_InitClientWorkerTable();
void INT_FreeClientWorkerTable();
// A placeholder (below -1) reserving an entry, or 0 when the table is full.
int32_t INT_ReserveClientWorker();
// 1 when the placeholder was found and now holds `thread` (the table owns and
// closes it), else 0.
int32_t INT_AttachClientWorker(int32_t placeholder, HANDLE thread);
void INT_ReleaseClientWorker(int32_t placeholder);
// Closes and removes the entries of ended threads; wait 1 first ends the wait
// of every parked thread (none parks until it returns) and gives each running
// thread up to kReapWaitMs.
void INT_ReapClientWorkers(int32_t wait);
// Number of used entries (threads and reservations).
int32_t INT_ClientWorkerCount();
// Number of connection threads parked, waiting for a connection (each also counts in INT_ClientWorkerCount).
int32_t INT_ParkedClientThreadCount();
