// Socket primitives of the server-side HTTP pieces. Connections may be blocking or non-blocking (sockets accepted
// from a WSAAsyncSelect listener are non-blocking): every receive and send first waits with select() for a bounded
// time, so no call blocks longer than kHtpReceiveWaitMs / kHtpSendWaitMs.
// The request state is per thread (freed when the thread ends): each connection thread owns its own, no lock.
#include "net/server_io.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

#include "core/thread_slot.h"

namespace {

ThreadSlot<HTP_RequestState> g_requestStates;  // each connection thread's request state

int INT_PlatformSend(HTP_ConnHandle conn, const char* data, int length) {
    return send(static_cast<SOCKET>(conn), data, length, 0);
}

std::atomic<HTP_SendSeamFn> g_sendFn{&INT_PlatformSend};  // replaced only by tests, before they send

constexpr size_t kHtpMaxSingleIo = 1 << 20;    // one recv call asks for at most this many bytes
constexpr size_t kHtpMaxSingleSend = 1 << 16;  // one send call hands over at most this many bytes

bool INT_IsUsableHandle(HTP_ConnHandle conn) {
    return conn != 0 && conn != static_cast<HTP_ConnHandle>(INVALID_SOCKET);
}

// Waits until the socket is readable (forWrite false) or writable; 1 ready, 0 wait ran out, -1 error in errorCode.
int INT_WaitSocket(HTP_ConnHandle conn, bool forWrite, int32_t waitMs, int32_t& errorCode) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<SOCKET>(conn), &set);
    timeval tv;
    tv.tv_sec = waitMs / 1000;
    tv.tv_usec = (waitMs % 1000) * 1000;
    int ready = forWrite ? select(0, nullptr, &set, nullptr, &tv) : select(0, &set, nullptr, nullptr, &tv);
    if (ready == SOCKET_ERROR) {
        errorCode = WSAGetLastError();
        return -1;
    }
    return ready > 0 ? 1 : 0;
}

}  // namespace

HTP_RequestState& INT_HTP_RequestState() {
    return g_requestStates.Get();
}

HTP_RecvOutcome INT_HTP_Receive(HTP_ConnHandle conn,
                                size_t maxBytes,
                                std::string& out,
                                int32_t& errorCode,
                                int32_t waitMs) {
    errorCode = 0;
    if (!INT_IsUsableHandle(conn)) {
        errorCode = WSAENOTSOCK;
        return HTP_RecvOutcome::kNotOpen;
    }
    if (maxBytes == 0) {
        return HTP_RecvOutcome::kNothing;
    }
    int ready = INT_WaitSocket(conn, false, waitMs, errorCode);
    if (ready < 0) {
        return errorCode == WSAENOTSOCK ? HTP_RecvOutcome::kNotOpen : HTP_RecvOutcome::kFailed;
    }
    if (ready == 0) {
        return HTP_RecvOutcome::kNothing;
    }
    const size_t want = std::min(maxBytes, kHtpMaxSingleIo);
    const size_t oldSize = out.size();
    out.resize(oldSize + want);
    int got = recv(static_cast<SOCKET>(conn), out.data() + oldSize, static_cast<int>(want), 0);
    if (got == SOCKET_ERROR) {
        const int err = WSAGetLastError();
        out.resize(oldSize);
        if (err == WSAEWOULDBLOCK || err == WSAETIMEDOUT) {
            return HTP_RecvOutcome::kNothing;
        }
        errorCode = err;
        return err == WSAENOTSOCK ? HTP_RecvOutcome::kNotOpen : HTP_RecvOutcome::kFailed;
    }
    out.resize(oldSize + static_cast<size_t>(got));
    // A readable socket that yields 0 bytes has been closed by the peer; reporting it as "nothing yet" would keep the
    // readers polling a dead connection until their time limits.
    return got > 0 ? HTP_RecvOutcome::kBytes : HTP_RecvOutcome::kClosed;
}

bool INT_HTP_SendAll(HTP_ConnHandle conn, const std::string& data, int32_t& errorCode) {
    errorCode = 0;
    if (!INT_IsUsableHandle(conn)) {
        errorCode = WSAENOTSOCK;
        return false;
    }
    size_t sent = 0;
    while (sent < data.size()) {
        // Waiting for room first keeps a blocking socket from blocking on a peer that stopped reading.
        int ready = INT_WaitSocket(conn, true, kHtpSendWaitMs, errorCode);
        if (ready < 0) {
            return false;
        }
        if (ready == 0) {
            errorCode = WSAETIMEDOUT;
            return false;
        }
        const size_t piece = std::min(data.size() - sent, kHtpMaxSingleSend);
        int n = g_sendFn.load()(conn, data.data() + sent, static_cast<int>(piece));
        if (n == SOCKET_ERROR) {
            const int err = WSAGetLastError();
            if (err == WSAEWOULDBLOCK) {
                continue;
            }
            errorCode = err;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

void INT_HTP_SetSendSeam(HTP_SendSeamFn fn) {
    g_sendFn.store(fn != nullptr ? fn : &INT_PlatformSend);
}

bool INT_HTP_IsPeerGoneError(int32_t errorCode) {
    switch (errorCode) {
        case WSAENOTSOCK:   // not open
        case WSAENOTCONN:   // general failure: no connection any more
        case WSAESHUTDOWN:  // general failure: the connection was shut down
        case WSAECONNABORTED:
        case WSAECONNRESET:
            return true;
        default:
            return false;
    }
}

std::string INT_HTP_SignedText(int64_t value) {
    return value >= 0 ? " " + std::to_string(value) : std::to_string(value);
}
