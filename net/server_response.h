// Writing responses, event-stream heads and events to a client connection, closing it, and naming its peer.
// Bodies and event data are UTF-8 byte strings prepared by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/server_request.h"

// Bodies go out in pieces of this size.
constexpr int32_t kHtpSendPieceBytes = 8192;

// keepAlive 1 writes "Connection: keep-alive", anything else "Connection: close"; the caller closes.
bool INT_HTP_SendResponse(HTP_ConnHandle conn,
                          int32_t status,
                          const std::string& reason,
                          const std::string& body,
                          int32_t keepAlive);
bool INT_HTP_SendSseHandshake(HTP_ConnHandle conn, const std::string& firstBytes);
void HTP_SendSseEvent(HTP_ConnHandle conn, const std::string& eventName, const std::string& data);
// extraHeaderLines: complete header lines without line ends; may be null.
void HTP_SendJsonResponse(HTP_ConnHandle conn,
                          int32_t status,
                          const std::string& reason,
                          const std::vector<std::string>* extraHeaderLines,
                          const std::string& body);
void INT_HTP_CloseConnection(HTP_ConnHandle conn);
std::string INT_HTP_GetPeerAddress(HTP_ConnHandle conn);
