// Internals shared by the server-side HTTP files: the per-thread request state and the socket primitives that the
// request reader and the response writer use on a client connection.
#pragma once

#include <cstdint>
#include <string>

#include "net/server_request.h"

// One connection thread's request state; the readers of one request share it in sequence.
struct HTP_RequestState {
    std::string receiveBuffer;  // received and not yet handed out
    size_t readPos = 0;         // 0-based index of the first unconsumed byte of receiveBuffer
    std::string bodyPrefix;     // the bytes that followed the header block
    int32_t bodyReadStatus = 400;
    std::string acceptedOrigin;  // trimmed Origin of the current request when it was accepted, else empty
};

HTP_RequestState& INT_HTP_RequestState();

enum class HTP_RecvOutcome {
    kBytes,    // some bytes arrived
    kNothing,  // the wait ran out: nothing yet
    kClosed,   // the peer closed its sending side in order: nothing more will come
    kNotOpen,  // the handle does not name an open socket
    kFailed,   // another failure; errorCode holds the Winsock code
};

// The longest a single receive waits for data, and a send for room in the connection's buffer.
constexpr int32_t kHtpReceiveWaitMs = 50;
constexpr int32_t kHtpSendWaitMs = 15000;

// Receives at most maxBytes bytes, appended to out, waiting at most waitMs for the first of them.
HTP_RecvOutcome INT_HTP_Receive(HTP_ConnHandle conn,
                                size_t maxBytes,
                                std::string& out,
                                int32_t& errorCode,
                                int32_t waitMs = kHtpReceiveWaitMs);
// Sends every byte of data, continuing partial sends; false with the Winsock code (WSAETIMEDOUT when a wait for
// room ran out, WSAENOTSOCK for a handle that is not an open socket) on failure.
bool INT_HTP_SendAll(HTP_ConnHandle conn, const std::string& data, int32_t& errorCode);
// Seam for the one send() call of INT_HTP_SendAll: returns the bytes taken, or -1 with the Winsock code set through
// WSASetLastError. nullptr restores the platform's send().
using HTP_SendSeamFn = int (*)(HTP_ConnHandle conn, const char* data, int length);
void INT_HTP_SetSendSeam(HTP_SendSeamFn fn);

// True for the send failures that mean the peer is gone.
bool INT_HTP_IsPeerGoneError(int32_t errorCode);

// Number text as the log lines write it: one blank before a number that is not negative.
std::string INT_HTP_SignedText(int64_t value);
