// The socket library's line protocol, HTTP client, HTTP responses and /mcp POST endpoint. No state of its own; the
// endpoint's answer comes from the MCP server (NW_ServerOps), which runs it under its request lock.
#include "net/sock_http.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "json/json.h"
#include "json/error.h"
#include "net/sock_core.h"
#include "net/sock_internal.h"
#include "net/sock_io.h"
#include "net/server_ops.h"
#include "net/sock_lines.h"
#include "core/text_encoding.h"
#include "core/plain_text.h"
#include "json/json_doc.h"

namespace {

using nwlog::Num;

constexpr int32_t kNwMcpSendTimeoutSec = 10;

// The numeric value of the leading digits of text (after blanks), 0 when there are none.
int64_t INT_LeadingNumber(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    int64_t value = 0;
    while (i != std::string::npos && i < text.size() && text[i] >= '0' && text[i] <= '9' && value < (1LL << 40)) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    return value;
}

// Waits at most ms for s to become readable.
void INT_WaitReadable(SOCKET s, int64_t ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    NW_Select(0, &set, nullptr, nullptr, &tv);
}

std::string INT_HexUpper(size_t value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kHex[value & 15]);
        value >>= 4;
    } while (value != 0);
    return text;
}

}  // namespace

void HandleClientCommand(SOCKET s, const std::string& line) {
    if (!NW_IsValidSocket(s)) {
        if (nwlog::Above(0)) {
            nwlog::Error("HandleClientCommand: Invalid socket handle " + nwlog::Sock(s));
        }
        return;
    }
    std::string reply;
    if (plain::Trim(line).empty()) {
        if (nwlog::Above(0)) {
            nwlog::Error("HandleClientCommand: Empty command line");
        }
        reply = "NAK:|Empty Command";
    } else if (plain::Upper(line.substr(0, 4)) != "CMD:") {
        if (nwlog::Above(0)) {
            nwlog::Error("HandleClientCommand: Invalid command format: " + line);
        }
        reply = "NAK:" + line + "|Invalid Command Format";
    } else {
        const std::string verb = line.substr(4);
        if (plain::Upper(verb) == "HELLO") {
            reply = "ACK:HELLO";
        } else {
            reply = "NAK:" + verb + "|Unknown Command";
            if (nwlog::Above(0)) {
                nwlog::Error("HandleClientCommand: Unknown command: " + verb);
            }
        }
    }
    if (NW_Print(s, reply, kNwCommandReplyTimeoutSec) == -1) {
        if (nwlog::Above(0)) {
            nwlog::Error("HandleClientCommand: Failed to send response '" + reply + "', WSAError " +
                         Num(NW_CaptureLastError()));
        }
    } else if (nwlog::Above(1)) {
        nwlog::Debug("HandleClientCommand: Sent response '" + reply + "' for command '" + line + "'");
    }
}

bool NW_Internal_HttpParseUrl(const std::string& url, std::string& host, int32_t& port, std::string& path) {
    host.clear();
    port = 80;
    path = "/";
    if (plain::Upper(url.substr(0, 7)) != "HTTP://") {
        return false;
    }
    const std::string rest = url.substr(7);
    const size_t slash = rest.find('/');
    std::string hostPart = rest;
    if (slash != std::string::npos) {
        hostPart = rest.substr(0, slash);
        path = rest.substr(slash);
    }
    const size_t colon = hostPart.find(':');
    if (colon != std::string::npos) {
        const int64_t value = INT_LeadingNumber(hostPart.substr(colon + 1));
        port = value > 65535 ? 0 : static_cast<int32_t>(value);
        hostPart = hostPart.substr(0, colon);
    }
    host = hostPart;
    return !host.empty() && port > 0;
}

std::string NW_Internal_HttpBuildRequest(const std::string& method,
                                         const std::string& path,
                                         const std::string& host,
                                         const std::string& body) {
    std::string text = method + " " + path + " HTTP/1.1\r\n";
    text += "Host: " + host + "\r\n";
    text += "Connection: close\r\n";
    if (!body.empty()) {
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
}

bool NW_Internal_HttpReadResponseHeaders(SOCKET s,
                                         int32_t timeoutSec,
                                         std::string& headerText,
                                         int32_t& status,
                                         int64_t& contentLength) {
    headerText.clear();
    status = 0;
    contentLength = 0;
    for (;;) {
        std::string line;
        if (NW_LineInput(s, line, timeoutSec) != 1) {
            return false;
        }
        if (plain::Trim(line).empty()) {
            return true;
        }
        headerText += line + "\r\n";
        if (static_cast<int64_t>(headerText.size()) > kNwMaxHttpHeaderBytes) {
            nwlog::Error("NW_Internal_HttpReadResponseHeaders: Response head exceeds " + Num(kNwMaxHttpHeaderBytes) +
                         " bytes");
            return false;
        }
        if (line.compare(0, 4, "HTTP") == 0) {
            const size_t blank = line.find(' ');
            status = blank == std::string::npos ? 0 : static_cast<int32_t>(INT_LeadingNumber(line.substr(blank + 1)));
        } else if (plain::Upper(line.substr(0, 15)) == "CONTENT-LENGTH:") {
            contentLength = INT_LeadingNumber(plain::Trim(line.substr(15)));
        }
    }
}

bool NW_Internal_HttpReadResponseBody(SOCKET s, int32_t timeoutSec, int64_t contentLength, std::string& body) {
    body.clear();
    const uint64_t deadline = nwtime::Deadline(timeoutSec);
    if (contentLength > kNwMaxHttpBodyBytes) {
        nwlog::Error("NW_Internal_HttpReadResponseBody: Content-Length " + Num(contentLength) + " exceeds " +
                     Num(kNwMaxHttpBodyBytes) + " bytes");
        return false;
    }
    std::string scratch(kNwLineReceiveBytes, '\0');
    for (;;) {
        const bool complete = contentLength > 0 && static_cast<int64_t>(body.size()) >= contentLength;
        if (complete || nwtime::Passed(deadline)) {
            break;
        }
        int64_t want = static_cast<int64_t>(scratch.size());
        if (contentLength > 0) {
            want = std::min(want, contentLength - static_cast<int64_t>(body.size()));
        }
        const int32_t n = NW_RecvAsync(s, scratch.data(), want, 0, 0);
        if (n > 0) {
            body.append(scratch.data(), static_cast<size_t>(n));
            if (contentLength <= 0 && static_cast<int64_t>(body.size()) > kNwMaxHttpBodyBytes) {
                nwlog::Error("NW_Internal_HttpReadResponseBody: Body exceeds " + Num(kNwMaxHttpBodyBytes) + " bytes");
                return false;
            }
        } else if (n == -2) {
            INT_WaitReadable(s, std::min<int64_t>(nwtime::MsLeft(deadline) + 1, 200));
        } else if (n == 0) {
            if (contentLength <= 0) {
                return true;  // the peer closed: the whole body is here
            }
            break;
        } else {
            break;
        }
    }
    if (contentLength > 0) {
        if (static_cast<int64_t>(body.size()) == contentLength) {
            return true;
        }
        nwlog::Error("NW_Internal_HttpReadResponseBody: Expected " + Num(contentLength) + " bytes, received " +
                     Num(static_cast<int64_t>(body.size())));
        return false;
    }
    nwlog::Error("NW_Internal_HttpReadResponseBody: Failed to read body until disconnect.");
    return false;
}

int32_t NW_HttpRequest(const std::string& method,
                       const std::string& url,
                       const std::string& body,
                       std::string& headerText,
                       std::string& responseBody,
                       int32_t timeoutSec) {
    headerText.clear();
    responseBody.clear();
    std::string host;
    int32_t port = 0;
    std::string path;
    if (!NW_Internal_HttpParseUrl(url, host, port, path)) {
        return -1;
    }
    SOCKET s = NW_Connect(host, port, timeoutSec);
    if (s == INVALID_SOCKET) {
        return -1;
    }
    int32_t result = -1;
    int32_t status = 0;
    int64_t length = 0;
    if (NW_Send(s, NW_Internal_HttpBuildRequest(method, path, host, body), timeoutSec) != -1 &&
        NW_Internal_HttpReadResponseHeaders(s, timeoutSec, headerText, status, length) &&
        NW_Internal_HttpReadResponseBody(s, timeoutSec, length, responseBody)) {
        result = status;
    }
    NW_CloseSocket(s);
    return result;
}

int32_t NW_HttpGet(const std::string& url, std::string& headerText, std::string& responseBody, int32_t timeoutSec) {
    return NW_HttpRequest("GET", url, std::string(), headerText, responseBody, timeoutSec);
}

SOCKET NW_AcceptClientInfo(SOCKET listener, int32_t timeoutSec, std::string& peerAddress, int32_t& peerPort) {
    if (NW_CheckInit(1) != 1) {
        return INVALID_SOCKET;
    }
    peerAddress.clear();
    peerPort = 0;
    if (listener == INVALID_SOCKET) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_AcceptClientInfo: Invalid server socket handle provided.");
        }
        return INVALID_SOCKET;
    }
    if (timeoutSec <= 0) {
        if (nwlog::Above(0)) {
            nwlog::Error("NW_AcceptClientInfo: Invalid timeout value: " + Num(timeoutSec));
        }
        return INVALID_SOCKET;
    }
    SOCKET s = NW_Accept(listener, peerAddress, peerPort, timeoutSec);
    if (s != INVALID_SOCKET) {
        if (nwlog::Above(0)) {
            nwlog::Info("NW_AcceptClientInfo: Accepted connection from " + peerAddress + ":" + Num(peerPort) +
                        " on new socket " + nwlog::Sock(s));
        }
    } else if (nwlog::Above(1)) {
        nwlog::Debug("NW_AcceptClientInfo: No connection accepted within the timeout period on socket " +
                     nwlog::Sock(listener));
    }
    return s;
}

std::string NW_Internal_BuildResponseHead(int32_t status,
                                          const std::string& reason,
                                          const std::string& extraHeaders,
                                          int64_t bodyLength,
                                          int32_t chunked) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + plain::Trim(reason) + "\r\n";
    head += chunked == 1 ? std::string("Transfer-Encoding: chunked\r\n")
                         : "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    const std::string extra = plain::Trim(extraHeaders);
    if (!extra.empty()) {
        head += extra + "\r\n";
    }
    return head + "\r\n";
}

bool NW_Internal_ValidateResponseArgs(SOCKET s, int32_t status, const std::string& reason) {
    return s != INVALID_SOCKET && status >= 100 && status <= 599 && !plain::Trim(reason).empty();
}

bool NW_Internal_SendResponseHead(SOCKET s, const std::string& head, int32_t timeoutSec) {
    return !plain::Trim(head).empty() && NW_Send(s, head, timeoutSec) != -1;
}

bool NW_Internal_SendChunkedBody(SOCKET s, const std::string& body, int32_t timeoutSec) {
    for (size_t at = 0; at < body.size(); at += kNwChunkPieceBytes) {
        const std::string piece = body.substr(at, kNwChunkPieceBytes);
        if (NW_Send(s, INT_HexUpper(piece.size()) + "\r\n" + piece + "\r\n", timeoutSec) == -1) {
            return false;
        }
    }
    return NW_Send(s, "0\r\n\r\n", timeoutSec) != -1;
}

bool NW_Internal_SendResponseBody(SOCKET s, const std::string& body, int32_t timeoutSec, int32_t chunked) {
    if (chunked == 1) {
        return NW_Internal_SendChunkedBody(s, body, timeoutSec);
    }
    return body.empty() || NW_Send(s, body, timeoutSec) != -1;
}

int32_t NW_SendHttpResponse(SOCKET s,
                            int32_t status,
                            const std::string& reason,
                            const std::string& extraHeaders,
                            const std::string& body,
                            int32_t timeoutSec,
                            int32_t chunked) {
    if (NW_CheckInit(1) != 1) {
        return -1;
    }
    if (!NW_Internal_ValidateResponseArgs(s, status, reason)) {
        return 0;
    }
    const std::string head =
        NW_Internal_BuildResponseHead(status, reason, extraHeaders, static_cast<int64_t>(body.size()), chunked);
    if (head.empty() || !NW_Internal_SendResponseHead(s, head, timeoutSec)) {
        return 0;
    }
    return NW_Internal_SendResponseBody(s, body, timeoutSec, chunked) ? 1 : 0;
}

std::string NW_Internal_ExtractJsonValue(const std::string& jsonUtf8, const std::string& key) {
    const char* const op = "NW_Internal_ExtractJsonValue";
    if (jsonUtf8.empty()) {
        INT_JSON_SetError(op, "Empty JSON string", kJsonErrArgument);
        return std::string();
    }
    if (key.empty()) {
        INT_JSON_SetError(op, "Empty key name", kJsonErrArgument);
        return std::string();
    }
    const std::wstring json = HTP_Utf8ToWide(jsonUtf8);
    if (json.empty()) {
        INT_JSON_SetError(op, "Failed to convert JSON string to WSTRING", kJsonErrInternal);
        return std::string();
    }
    const std::wstring wideKey = HTP_Utf8ToWide(key);
    if (wideKey.empty()) {
        INT_JSON_SetError(op, "Failed to convert key to WSTRING", kJsonErrInternal);
        return std::string();
    }
    JsonDoc doc(W_JSON_ParseString(json));
    if (!doc) {
        INT_JSON_SetError(op, "Invalid JSON: " + plain::WideToAnsi(W_JSON_GetLastErrorText()), kJsonErrParse);
        return std::string();
    }
    std::string result;
    std::string failure;
    int32_t code = 0;
    const int32_t node = W_JSON_FindOrEnsureNodeByPath(doc.get(), wideKey, 0);
    if (node == 0) {
        failure = "Key '" + key + "' not found";
        code = kJsonErrNotFound;
    } else {
        const int32_t type = W_JSON_Node_GetType(node);
        if (key == "method") {
            if (type == kJsonTypeString) {
                result = HTP_WideToUtf8(W_JSON_GetStringByNode(node));
            } else {
                failure = "Method must be a string";
                code = kJsonErrType;
            }
        } else if (key == "id") {
            if (type == kJsonTypeString) {
                result = HTP_WideToUtf8(W_JSON_GetStringByNode(node));
            } else if (type == kJsonTypeNumber) {
                result = HTP_WideToUtf8(JSON_Node_GetValue(node));
            } else if (type == kJsonTypeNull) {
                result = "null";
            } else {
                failure = "ID must be string, number, or null";
                code = kJsonErrType;
            }
        } else {
            failure = "Unsupported key: " + key;
            code = kJsonErrArgument;
        }
    }
    doc.reset();  // freeing clears the JSON error state, so it goes before the failure is recorded
    if (!failure.empty()) {
        INT_JSON_SetError(op, failure, code);
        return std::string();
    }
    return result;
}

void NW_HandleMcpPost(SOCKET s, const std::string& method, const std::string& path, const std::string& body) {
    int32_t status = 200;
    std::string answer;
    if (s == 0) {
        status = 400;
        answer = "{\"jsonrpc\":\"2.0\",\"id\":0,\"error\":{\"code\":-32600,\"message\":\"Invalid client socket\"}}";
    } else {
        answer = INT_NW_AnswerMcpPost(method, path, body, status);
    }
    NW_SendHttpResponse(s, status, status == 200 ? "OK" : "ERROR", "Content-Type: application/json", answer,
                        kNwMcpSendTimeoutSec, 1);
    NW_CloseSocket(s);
}
