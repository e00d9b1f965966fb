// What the socket library and the server-side request reader ask of the MCP server above them. The server sets
// them when it starts (MCP_InstallNetHooks), before its listener runs; any thread may read them.
#pragma once

#include <cstdint>
#include <string>

// Each left null: the server is never taken to be stopping, the hex-dump switch goes nowhere, and a /mcp POST is
// answered 503 with a JSON-RPC error.
struct NW_ServerOps {
    bool (*stopRequested)() = nullptr;  // true once the server is stopping: reads in progress give up
    void (*setHexDumpInLogs)(int32_t on) = nullptr;
    // The whole answer to one /mcp POST (HTTP method, path, body); `status` receives its HTTP status.
    std::string (*answerMcpPost)(const std::string& method,
                                 const std::string& path,
                                 const std::string& body,
                                 int32_t& status) = nullptr;
};
void NW_SetServerOps(const NW_ServerOps& ops);

bool INT_NW_ServerStopRequested();
void INT_NW_SetHexDumpInLogs(int32_t on);
std::string INT_NW_AnswerMcpPost(const std::string& method,
                                 const std::string& path,
                                 const std::string& body,
                                 int32_t& status);
